// Quicksort with a final insertion pass, and block moves through a fixed buffer.
#include "miner/sorting.h"

#include <cstdint>
#include <cstring>

namespace tavex_miner {

namespace {

constexpr int PTR_CUTOFF = 15;  // sections of at most this many pointers stay unsorted
constexpr int IST_CUTOFF = 7;   // the same for item identifiers
constexpr int MOVE_WORDS = 4096;

// Quicksort stage of sort: sections longer than PTR_CUTOFF are partitioned
// around a median-of-three pivot value; the shorter part is sorted by
// recursion and the longer one by the loop, so the depth is O(log n).
void ptr_rec(void** vec, int n, CMPFN* cmp, void* data) {
  while (n > PTR_CUTOFF) {
    void** r = vec + n - 1;
    if (cmp(*vec, *r, data) > 0) {
      void* t = *vec;
      *vec = *r;
      *r = t;
    }
    void* pivot = vec[n >> 1];
    if (cmp(pivot, *vec, data) < 0)
      pivot = *vec;
    else if (cmp(pivot, *r, data) > 0)
      pivot = *r;
    void** l = vec + 1;
    r = vec + n - 2;
    for (;;) {  // vec[0] <= pivot <= vec[n-1] stop both scans
      while (cmp(*l, pivot, data) < 0) l++;
      while (cmp(*r, pivot, data) > 0) r--;
      if (l >= r) break;
      void* t = *l;
      *l = *r;
      *r = t;
      l++;
      r--;
    }
    if (l == r) {  // met on an element equal to the pivot: it stays where it is
      l++;
      r--;
    }
    int left = static_cast<int>(r - vec) + 1;
    int right = n - static_cast<int>(l - vec);
    if (right >= left) {
      if (left > PTR_CUTOFF) ptr_rec(vec, left, cmp, data);
      vec = l;
      n = right;
    } else {
      if (right > PTR_CUTOFF) ptr_rec(l, right, cmp, data);
      n = left;
    }
  }
}

inline void swap_item(int* items, float* values, int a, int b) {
  int t = items[a];
  items[a] = items[b];
  items[b] = t;
  float v = values[a];
  values[a] = values[b];
  values[b] = v;
}

}  // namespace

// Pointer sort: quicksort down to sections of 15, then the smallest of the
// first 15 is swapped to the front (the leftmost section holds the overall
// minimum) and acts as the sentinel of one insertion pass. O(n log n)
// comparisons on average, no allocation.
void sort(void* vec, int n, CMPFN* cmp, void* data) {
  if (n <= 1) return;
  void** v = static_cast<void**>(vec);
  ptr_rec(v, n, cmp, data);
  int k = n < PTR_CUTOFF ? n : PTR_CUTOFF;
  int min = 0;
  for (int i = 1; i < k; i++)
    if (cmp(v[i], v[min], data) < 0) min = i;
  void* t = v[0];
  v[0] = v[min];
  v[min] = t;
  for (int i = 1; i < n; i++) {
    void* x = v[i];
    int j = i;
    for (; cmp(v[j - 1], x, data) > 0; j--) v[j] = v[j - 1];
    v[j] = x;
  }
}

// Quicksort stage of ist_sort, the same scheme as for pointers with a cut-off
// of 7 and every value moving with its identifier.
void _isrec(int* items, float* values, int n) {
  while (n > IST_CUTOFF) {
    if (items[0] > items[n - 1]) swap_item(items, values, 0, n - 1);
    int pivot = items[n >> 1];
    if (pivot < items[0])
      pivot = items[0];
    else if (pivot > items[n - 1])
      pivot = items[n - 1];
    int l = 1, r = n - 2;
    for (;;) {
      while (items[l] < pivot) l++;
      while (items[r] > pivot) r--;
      if (l >= r) break;
      swap_item(items, values, l, r);
      l++;
      r--;
    }
    if (l == r) {
      l++;
      r--;
    }
    int left = r + 1;
    int right = n - l;
    if (right >= left) {
      if (left > IST_CUTOFF) _isrec(items, values, left);
      items += l;
      values += l;
      n = right;
    } else {
      if (right > IST_CUTOFF) _isrec(items + l, values + l, right);
      n = left;
    }
  }
}

// Identifier sort with parallel values: _isrec, then the sentinel and one
// insertion pass as in sort.
void ist_sort(int* items, float* values, int n) {
  if (n <= 1) return;
  _isrec(items, values, n);
  int k = n < IST_CUTOFF ? n : IST_CUTOFF;
  int min = 0;
  for (int i = 1; i < k; i++)
    if (items[i] < items[min]) min = i;
  swap_item(items, values, 0, min);
  for (int i = 1; i < n; i++) {
    int x = items[i];
    float y = values[i];
    int j = i;
    for (; items[j - 1] > x; j--) {
      items[j] = items[j - 1];
      values[j] = values[j - 1];
    }
    items[j] = x;
    values[j] = y;
  }
}

// Exchanges the adjacent ranges [a, b) and [b, c) of words into [b, c) [a, b).
// The shorter range (the second one when both are equally long) travels
// through the buffer in chunks, while the other shifts by the chunk length:
// chunks of the first range are taken from its end, those of the second from
// its start. Cost: O((c - a) * ceil(shorter / 4096)) word moves.
void move(void* vec, int off, int cnt, int pos, int size) {
  if (cnt <= 0 || size <= 0) return;
  int first, mid, last;  // in elements
  if (pos <= off) {
    first = pos, mid = off, last = off + cnt;
  } else {
    if (pos <= off + cnt) return;  // inside the block (or right behind it)
    first = off, mid = off + cnt, last = pos;
  }
  if (first == mid) return;
  const std::size_t words_per = static_cast<std::size_t>(size) / 4;
  std::uint32_t* w = static_cast<std::uint32_t*>(vec);
  std::size_t a = first * words_per, b = mid * words_per, c = last * words_per;
  std::uint32_t buffer[MOVE_WORDS];
  if (b - a < c - b) {  // the first range is shorter: move it to the end, last chunk first
    while (b > a) {
      std::size_t k = b - a < MOVE_WORDS ? b - a : MOVE_WORDS;
      std::memcpy(buffer, w + b - k, k * 4);
      std::memmove(w + b - k, w + b, (c - b) * 4);
      std::memcpy(w + c - k, buffer, k * 4);
      b -= k;
      c -= k;
    }
  } else {  // the second range is shorter: move it to the front, first chunk first
    while (c > b) {
      std::size_t k = c - b < MOVE_WORDS ? c - b : MOVE_WORDS;
      std::memcpy(buffer, w + b, k * 4);
      std::memmove(w + a + k, w + a, (b - a) * 4);
      std::memcpy(w + a, buffer, k * 4);
      a += k;
      b += k;
    }
  }
}

}  // namespace tavex_miner
