# Set-up and everyday commands. Each target installs what is missing first,
# so `make run` and `make test` work on a fresh Debian machine as root.
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release -DVORN_WERROR=ON
# The Windows cross build and the prefixes of its third-party libraries.
WIN_BUILD ?= build-windows
WIN_PREFIXES = $(WIN_BUILD)/deps-prefixes.txt
WIN_CONFIGURED = $(WIN_BUILD)/deps-prefixes.configured

.PHONY: deps configure build run test bench format clean windows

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

# dist/run_vorn-<version>-win64.zip, cross-built with MinGW-w64 (the libraries it needs are built
# once from Debian's sources and kept in ~/.cache/vorn-windows, see scripts/build-windows-deps.sh).
# CMake keeps the library locations it once found: a build folder configured with other prefixes
# (a new library version, another cache folder) is configured afresh.
windows: configure
	cmake --build $(BUILD) --target sample_workbook
	bash scripts/install-deps.sh windows
	bash scripts/build-windows-deps.sh $(WIN_PREFIXES)
	cmp -s $(WIN_PREFIXES) $(WIN_CONFIGURED) || rm -f $(WIN_BUILD)/CMakeCache.txt
	cmake -S . -B $(WIN_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  $(CMAKE_FLAGS) -DVORN_WINDOWS_PREFIXES="$$(cat $(WIN_PREFIXES))"
	cp $(WIN_PREFIXES) $(WIN_CONFIGURED)
	cmake --build $(WIN_BUILD)

format:
	find src tests tools bench -name '*.cpp' -o -name '*.hpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(WIN_BUILD) dist

# Sanitized build and tests, fuzzing: make test-sanitize, make fuzz [FUZZ_SECONDS=300].
include fuzz/fuzz.mk
