# The two commands a user needs are `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The timed tests mostly wait on the show's clock, so several run side by
# side on each core; but a browser, Wine or DOSBox keeps a core busy now and
# then, and a show whose timing is checked must not wait for one. Measured
# with `taskset -c 0,1 make test` on two cores kept for it: eight at a time
# (a browser counts as two) stalled five browser shows past their checks;
# six at a time passed, with one browser's stall now and then taken by the
# second try (one in each of two runs). nproc counts the cores this run may
# use, not the machine's.
TEST_JOBS ?= $(shell n=$$(nproc 2>/dev/null || echo 2); echo $$((n < 2 ? 6 : n * 3)))
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all configure build run test deps test-deps bench package clean web serve video windows dos

all: build

deps:
	@scripts/install-deps

test-deps:
	@scripts/install-deps --test

# Each folder is configured by scripts/configure, which configures it again
# when no configure of it has finished (a half-made folder) or when it was
# configured with other options. `make run` and `make build` configure the
# program without the test suite (GoogleTest is not needed to run the show),
# `make test` with it; either takes the other's folder as it is.
RUN_CONFIGURE = cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DFROSTWHIM_TESTS=OFF
TEST_CONFIGURE = cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DFROSTWHIM_TESTS=ON

configure: deps
	@scripts/configure --also '$(TEST_CONFIGURE)' $(BUILD) $(RUN_CONFIGURE)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the program: the show starts as soon as it is built.
run: configure
	@cmake --build $(BUILD) --target frostwhim -j $(JOBS)
	@$(BUILD)/frostwhim

# The browser tests need the site and their pinned JavaScript packages.
# First what keeps the processors busy (sanitized and fuzzed builds, video
# encoding), then what is timed against the clock, so that no compiler
# starves a show whose timing is being checked (scripts/run-tests).
test: test-deps web windows dos node_modules/.package-lock.json
	@scripts/configure $(BUILD) $(TEST_CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)
	@scripts/run-tests $(BUILD) $(JOBS) $(TEST_JOBS)

# The golden files (tests/golden) written anew from the program, after a
# change of what it shows: each by the unit test that holds the show on the
# recording console to it (those with "Golden" in their names), then what
# changed, to look over before it is committed.
.PHONY: goldens
goldens: test-deps
	@scripts/configure $(BUILD) $(TEST_CONFIGURE)
	cmake --build $(BUILD) --target unit_tests -j $(JOBS)
	FROSTWHIM_WRITE_GOLDENS=1 $(BUILD)/tests/unit/unit_tests --gtest_filter='*Golden*' --gtest_brief=1
	@git --no-pager diff --stat
	@git --no-pager diff -- tests/golden

bench: test-deps web windows dos node_modules/.package-lock.json
	@scripts/install-deps --bench
	@scripts/configure $(BUILD) $(TEST_CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)
	@bench/run

# The show as a video file: build/frostwhim-video (Debian's FFmpeg libraries).
video: deps
	@scripts/install-deps --video
	@scripts/configure --again --also '$(TEST_CONFIGURE)' $(BUILD) $(RUN_CONFIGURE) > /dev/null
	cmake --build $(BUILD) --target frostwhim-video -j $(JOBS)

package: build
	@scripts/install-deps --package --video
	@scripts/configure --again --also '$(TEST_CONFIGURE)' $(BUILD) $(RUN_CONFIGURE) > /dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && cpack -G DEB

# The browser edition: the site in build-web/, built with Debian's emscripten
# (whose tools find Debian's acorn only through NODE_PATH).
WEB_OBJ ?= build-web-obj
WEB_PORT ?= 8080

web: export NODE_PATH := /usr/share/nodejs
web:
	@scripts/install-deps --web
	@scripts/configure $(WEB_OBJ) emcmake cmake -S . -B $(WEB_OBJ) -DCMAKE_BUILD_TYPE=MinSizeRel -DFROSTWHIM_TESTS=OFF
	cmake --build $(WEB_OBJ) -j $(JOBS)

node_modules/.package-lock.json: package.json package-lock.json
	@scripts/install-deps --web
	npm ci --ignore-scripts --no-audit --no-fund

serve: web
	@echo "Frostwhim is at http://127.0.0.1:$(WEB_PORT)/ (Ctrl-C stops the server)"
	@python3 -m http.server --bind 127.0.0.1 --directory build-web $(WEB_PORT)

# The Windows edition: build-windows/frostwhim.exe, one static .exe
# cross-built with MinGW-w64; its tests run under Wine in `make test`.
WINDOWS_BUILD ?= build-windows

windows:
	@scripts/install-deps --windows
	@scripts/configure $(WINDOWS_BUILD) cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=src/editions/windows/toolchain-mingw-w64.cmake
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The DOS edition: build-dos/FROSTWHI.COM (DOS names have eight letters;
# "frostwhim" typed at a DOS prompt runs it), 16-bit code from the system's
# g++; its tests run under DOSBox and QEMU in `make test`.
DOS_BUILD ?= build-dos

dos:
	@scripts/install-deps --dos
	@scripts/configure $(DOS_BUILD) cmake -S src/editions/dos -B $(DOS_BUILD) -DCMAKE_BUILD_TYPE=MinSizeRel \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/src/editions/dos/toolchain-dos.cmake
	cmake --build $(DOS_BUILD) -j $(JOBS)

clean:
	rm -rf $(BUILD) $(WEB_OBJ) build-web node_modules $(WINDOWS_BUILD) $(DOS_BUILD)
