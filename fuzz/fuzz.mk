# Sanitized build, sanitizer test run and fuzzing; included by the top-level Makefile.
# One clang build serves both: the library, program and tests with address and undefined-behaviour
# sanitizers (stopping at the first report) and coverage hooks for the fuzz targets in fuzz/.
SANITIZE_BUILD ?= build-sanitize
FUZZ_SECONDS ?= 300
FUZZ_TARGETS := workbook run xml_scan
SANITIZE_CFLAGS := -O1 -g1 -fno-omit-frame-pointer -fsanitize=address,undefined \
  -fno-sanitize-recover=all -fsanitize=fuzzer-no-link
SANITIZE_ENV := ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

.PHONY: deps-sanitize configure-sanitize build-sanitize test-sanitize fuzz fuzz-replay \
  configure-tsan build-tsan test-tsan

deps-sanitize:
	bash scripts/install-deps.sh --sanitize

configure-sanitize: deps-sanitize
	CC=clang CXX=clang++ cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=None \
	  -DVORN_WERROR=ON -DVORN_FUZZ=ON \
	  "-DCMAKE_C_FLAGS=$(SANITIZE_CFLAGS)" "-DCMAKE_CXX_FLAGS=$(SANITIZE_CFLAGS)"

build-sanitize: configure-sanitize
	$(SANITIZE_ENV) cmake --build $(SANITIZE_BUILD)

# The whole suite, plus one replay of every fuzz seed and saved finding, under the sanitizers.
test-sanitize: build-sanitize
	cd $(SANITIZE_BUILD) && $(SANITIZE_ENV) ctest --output-on-failure --timeout 3600 -j$$(nproc)

fuzz-replay: build-sanitize
	cd $(SANITIZE_BUILD) && $(SANITIZE_ENV) ctest --output-on-failure -R '^fuzz_'

# Each target for FUZZ_SECONDS, growing a working corpus in the build folder from the seeds.
# A finding stops make; its input is in $(SANITIZE_BUILD)/fuzz/findings/TARGET/.
fuzz: build-sanitize
	$(SANITIZE_ENV) bash fuzz/run.sh $(SANITIZE_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The suite under the thread sanitizer, in a clang build of its own (TSan and ASan do not mix):
# the threads that read, aggregate and write at once. Not part of CI (its time budget); run it
# after a change to what runs on the threads.
TSAN_BUILD ?= build-tsan
TSAN_CFLAGS := -O1 -g1 -fno-omit-frame-pointer -fsanitize=thread
TSAN_ENV := TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

configure-tsan: deps-sanitize
	CC=clang CXX=clang++ cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=None \
	  -DVORN_WERROR=ON "-DCMAKE_C_FLAGS=$(TSAN_CFLAGS)" "-DCMAKE_CXX_FLAGS=$(TSAN_CFLAGS)"

build-tsan: configure-tsan
	cmake --build $(TSAN_BUILD)

test-tsan: build-tsan
	cd $(TSAN_BUILD) && $(TSAN_ENV) ctest --output-on-failure --timeout 3600 -j$$(nproc)
