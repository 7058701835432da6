// In-place sorting and block moves of the rule miner.
//
// Both sorts are one quicksort that leaves short sections alone (15 elements
// for pointers, 7 for item identifiers) and ends with a single insertion pass
// over the whole array. They allocate nothing, recurse only into the smaller
// part (so the depth stays logarithmic), are not stable, and do nothing for
// n <= 1.
//
// Everything lives in namespace tavex_miner, which also keeps sort and move
// apart from the standard library's names.
#ifndef TAVEX_MINER_SORTING_H
#define TAVEX_MINER_SORTING_H

namespace tavex_miner {

// Comparison of two array elements: negative puts a before b, positive after.
typedef int CMPFN(const void* a, const void* b, void* data);

// Sorts the n pointers of the array vec (a void*[n]) by cmp(a, b, data) on
// the pointers themselves.
void sort(void* vec, int n, CMPFN* cmp, void* data);

// Sorts n item identifiers ascending; values[i] moves with items[i].
void ist_sort(int* items, float* values, int n);

// The quicksort stage of ist_sort: leaves sections of at most 7 elements
// unsorted (but in their final range).
void _isrec(int* items, float* values, int n);

// Moves the block of cnt elements at index off of an array of elements of
// size bytes (size a multiple of 4). pos <= off: the block then starts at pos
// and elements pos..off-1 shift up behind it. pos > off: the block then ends
// just before pos and elements off+cnt..pos-1 shift down in front of it. A pos
// inside the block moves nothing. Uses a 16 KB stack buffer, no allocation.
void move(void* vec, int off, int cnt, int pos, int size);

}  // namespace tavex_miner

#endif
