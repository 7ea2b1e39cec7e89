# Two commands do all set-up on a fresh Debian 12 machine: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
# make fuzz: the seconds all fuzz targets share, and the targets (all when empty).
FUZZ_TIME  ?= 300
FUZZ_TARGETS ?=
JOBS       ?= $(shell nproc)
GENERATOR  := -G Ninja
LAUNCHER   := $(shell command -v ccache >/dev/null 2>&1 && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
RUN_ARGS   ?= demo --graphics 500000
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: all deps configure build run test test-normal test-asan test-tsan fuzz fuzz-seeds bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/tools/drawbase/drawbase $(RUN_ARGS)
	@$(BUILD)/tools/drawbase/drawbase render -o $(CURDIR)/$(BUILD)/demo.png

test-normal: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=Debug \
	  -DDRAWBASE_SANITIZE=ON -DDRAWBASE_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The thread tests (applications on several threads of one process) under ThreadSanitizer, in
# a third tree that builds only what they need.
# ThreadSanitizer: the thread tests, and the tests of other families that run threads or
# processes at once (gtest names with "Thread" or "Process": the result code per thread, the
# notification lock, the cross-process guard of profile files).
TSAN_FAMILIES ?= test_notify test_platform
test-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=Debug \
	  -DDRAWBASE_TSAN=ON -DDRAWBASE_BENCH=OFF >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_threads test_threads_internal xmltables $(TSAN_FAMILIES)
	@TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir $(TSAN_BUILD) --output-on-failure -R '^test_threads'
	@for t in $(TSAN_FAMILIES); do \
	  mkdir -p $(TSAN_BUILD)/test-profiles/tsan-$$t && \
	  DRAWBASE_PROFILE_DIR=$(CURDIR)/$(TSAN_BUILD)/test-profiles/tsan-$$t \
	  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  $(TSAN_BUILD)/tests/$$t --gtest_filter='*Thread*:*Process*' --gtest_brief=1 || exit 1; \
	done

test: test-normal test-asan

# libFuzzer targets (clang, ASan, UBSan): each runs its share of FUZZ_TIME seconds from its seed
# corpus; new crashes are kept in fuzz/crashes/ (scripts/fuzz-run says what to do with them).
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=None \
	  -DCMAKE_C_FLAGS="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DDRAWBASE_FUZZ=ON -DDRAWBASE_TESTS=OFF -DDRAWBASE_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@scripts/fuzz-run $(FUZZ_BUILD) $(FUZZ_TIME) $(FUZZ_TARGETS)

# Rewrites the seed corpora fuzz/corpus/ from the project's own writers.
fuzz-seeds: build
	@BUILD=$(BUILD) scripts/fuzz-seeds

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
