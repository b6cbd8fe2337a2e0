# Set-up and everyday commands. Each target installs what is missing first,
# so `make run` and `make test` work on a fresh Debian machine as root.
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release -DVORN_WERROR=ON

.PHONY: deps configure build run test bench format clean

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD)

# Only what a run needs: the program, the sample generator and the default sample workbook.
run: configure
	cmake --build $(BUILD) --target run_vorn sample_workbook
	./$(BUILD)/run_vorn --non-interactive

test: build
	cd $(BUILD) && ctest --output-on-failure --timeout 1800 -j$$(nproc)

bench: build
	bash bench/run.sh

format:
	find src tests tools bench -name '*.cpp' -o -name '*.hpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD)

# Sanitized build and tests, fuzzing: make test-sanitize, make fuzz [FUZZ_SECONDS=300].
include fuzz/fuzz.mk
