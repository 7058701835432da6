# Set-up, build and tests of tavex. `make demo` and `make test` install what is
# missing (tools/setup.sh), install the package into .rlib/ inside the checkout
# and then do their job.
R ?= R
RSCRIPT ?= Rscript
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# RLIB and STAGE can be set to build and install a private copy, for example
# when several people work in one checkout.
RLIB ?= $(CURDIR)/.rlib
STAGE ?= $(CURDIR)/build-rpkg
export R_LIBS := $(RLIB)$(if $(R_LIBS),:$(R_LIBS))
CLANGXX := $(shell command -v clang++ 2>/dev/null || command -v clang++-14 2>/dev/null)
FUZZ_SECONDS ?= 60
SMOKE_SECONDS ?= 5

.PHONY: all setup install demo gallery test test-cpp test-sanitize test-fuzz-smoke test-r \
        bench fuzz check valgrind format clean

all: install

setup:
	@bash tools/setup.sh

# The package, compiled warning-clean with -Wall -Wextra, from a copy of the
# package files in $(STAGE) so that the checkout keeps no object files; then
# its vignette, rebuilt only when it or the sources changed, so that
# vignette("tavex") opens it.
install: setup
	@rm -rf $(STAGE)/tavex && mkdir -p $(RLIB) $(STAGE)/tavex
	@cp -R DESCRIPTION NAMESPACE R src tests $$(ls -d man inst 2>/dev/null) $(STAGE)/tavex/
	@find $(STAGE)/tavex/src \( -name '*.o' -o -name '*.so' \) -delete
	R_MAKEVARS_USER=$(CURDIR)/tools/warnings.mk MAKEFLAGS=-j$(JOBS) \
	  $(R) CMD INSTALL --no-multiarch --library=$(RLIB) $(STAGE)/tavex \
	  >$(STAGE)/install.log 2>&1 || { cat $(STAGE)/install.log; exit 1; }
	@grep -E 'warning:' $(STAGE)/install.log || true
	@$(RSCRIPT) --vanilla tools/install_vignette.R $(RLIB) $(STAGE)

demo: install
	$(RSCRIPT) --vanilla tools/demo.R

# The README's pictures in man/figures, drawn from the demo's analyses.
gallery: install
	$(RSCRIPT) --vanilla tools/gallery.R

# Every test: C++ unit and golden tests, the same under sanitizers, a short
# fuzz run, then the R tests.
test: install test-cpp test-sanitize test-fuzz-smoke test-r

build/CMakeCache.txt:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

test-cpp: setup build/CMakeCache.txt
	cmake --build build -j$(JOBS)
	ctest --test-dir build --output-on-failure -j$(JOBS)

test-sanitize: setup
	cmake -S . -B build-sanitize -DTAVEX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build build-sanitize -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build-sanitize --output-on-failure -j$(JOBS)

build-fuzz/CMakeCache.txt:
	cmake -S . -B build-fuzz -DTAVEX_FUZZ=ON -DCMAKE_CXX_COMPILER=$(CLANGXX) >/dev/null

# Replays the committed corpus and runs each target for a few seconds.
test-fuzz-smoke: setup build-fuzz/CMakeCache.txt
	cmake --build build-fuzz -j$(JOBS)
	@bash tools/fuzz.sh build-fuzz $(SMOKE_SECONDS)

fuzz: setup build-fuzz/CMakeCache.txt
	cmake --build build-fuzz -j$(JOBS)
	@bash tools/fuzz.sh build-fuzz $(FUZZ_SECONDS)

test-r: install
	$(RSCRIPT) --vanilla tools/run_tests.R

bench: install build/CMakeCache.txt
	@bash tools/bench-setup.sh
	cmake --build build -j$(JOBS)
	@for b in bench/*.R; do echo "== $$b"; $(RSCRIPT) --vanilla $$b || exit 1; done

check: install
	@bash tools/check.sh $(RLIB)

# valgrind names the lines of its reports from the library's debugging
# information, which the install keeps for it.
valgrind: export TAVEX_KEEP_DEBUG := 1
valgrind: install
	$(R) -d "valgrind --error-exitcode=1 --leak-check=full --suppressions=tools/valgrind.supp" \
	  --vanilla -f tools/valgrind.R

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Every build product: the CMake and staging folders, the private library, the
# objects and libraries of an in-place R build, check and build results, the
# demo's output, the fuzzers' working corpus and the vignette's outputs. The
# benchmarks' generated inputs in bench/.cache stay (they take minutes to make).
clean:
	rm -rf build build-* .rlib demo-output fuzz/corpus-work tavex.Rcheck tavex_*.tar.gz \
	  vignettes/*.html vignettes/*.R
	find src \( -name '*.o' -o -name '*.so' -o -name '*.dll' \) -delete
