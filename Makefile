# The two commands of the README. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test demo bench clean check-sanitize ci-sanitize fuzz

all: build

deps:
	@scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS); fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 300

demo: build
	scripts/demo $(BUILD)

bench: build
	@scripts/install-deps --bench
	scripts/bench $(BUILD)

# Every test again in a build with AddressSanitizer and UBSan (own folder).
SANITIZE_BUILD ?= build-sanitize
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp

check-sanitize: deps
	@if [ ! -f $(SANITIZE_BUILD)/build.ninja ]; then cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DQUARRIN_SANITIZE=ON $(CMAKE_FLAGS); fi
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && $(SANITIZE_ENV) ctest -j $(JOBS) --output-on-failure --timeout 1200

# The share of the sanitizer build CI can afford: the library's programs, every
# fuzz corpus replayed once, and a short mutation run through those programs,
# no case more than 4 times slower than its clean file (one clean run each,
# which keeps the run short: the check is far from the noise even so).
CI_MUTATION_CASES ?= 300

ci-sanitize: deps
	@if [ ! -f $(SANITIZE_BUILD)/build.ninja ]; then cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DQUARRIN_SANITIZE=ON $(CMAKE_FLAGS); fi
	cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target symprobe sourcescan fuzz
	@ls $(SANITIZE_BUILD)/fuzz/*_replay >/dev/null
	@for p in $(SANITIZE_BUILD)/fuzz/*_replay; do \
	  $(SANITIZE_ENV) tests/fuzz/fuzz.sh replay $$p $$(basename $$p _replay) $(SANITIZE_BUILD)/fuzz-seeds || exit 1; \
	done
	$(SANITIZE_ENV) scripts/mutation-run --build $(SANITIZE_BUILD) --cases $(CI_MUTATION_CASES) --jobs $(JOBS) \
	  --max-ratio 4 --clean-runs 1 --open-every 0

# The long run: each libFuzzer target for FUZZ_SECONDS (FUZZ_PARALLEL at a
# time), then the mutation run of MUTATION_CASES damaged fixtures and of the
# hostile-file tests' copies through the programs of $(BUILD), none more than
# 4 times slower than its clean file.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_PARALLEL ?= 1
MUTATION_CASES ?= 5000

fuzz: build
	@scripts/install-deps --fuzz
	@if [ ! -f $(FUZZ_BUILD)/build.ninja ]; then CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DQUARRIN_FUZZ=ON -DQUARRIN_GUI=OFF; fi
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz
	tests/fuzz/fuzz.sh all $(FUZZ_BUILD)/fuzz $(FUZZ_SECONDS) $(FUZZ_BUILD)/fuzz-runs $(FUZZ_PARALLEL)
	scripts/mutation-run --build $(BUILD) --cases $(MUTATION_CASES) --jobs $(JOBS) --keep $(FUZZ_BUILD)/mutation-failed \
	  --max-ratio 4 --tables

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
