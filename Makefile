# The two commands a user needs are `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The terminal tests mostly wait on the show's clock, so many run side by side
# even on two cores.
TEST_JOBS ?= $(shell n=$$(nproc 2>/dev/null || echo 2); echo $$((n * 4 > 16 ? n * 4 : 16)))
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all build run test deps test-deps bench package clean web serve video windows dos

all: build

deps:
	@scripts/install-deps

test-deps:
	@scripts/install-deps --test

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/frostwhim

# The browser tests need the site and their pinned JavaScript packages.
test: test-deps web windows dos node_modules/.package-lock.json $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)
	@# First what keeps the processors busy (sanitized and fuzzed builds,
	@# video encoding), then what is timed against the clock, so that no
	@# compiler starves a show whose timing is being checked. A timed test
	@# that fails gets one more run: a machine that stalls a browser for a
	@# tenth of a second once is not a fault of the show, a fault that
	@# comes back is.
	cd $(BUILD) && status=0; \
	  ctest --output-on-failure -j $(JOBS) -LE realtime --timeout 600 || status=1; \
	  ctest --output-on-failure -j $(TEST_JOBS) -L realtime --timeout 600 --repeat until-pass:2 || status=1; \
	  exit $$status

bench: build web windows dos node_modules/.package-lock.json
	@scripts/install-deps --bench
	@bench/run

# The show as a video file: build/frostwhim-video (Debian's FFmpeg libraries).
video: deps $(BUILD)/CMakeCache.txt
	@scripts/install-deps --video
	cmake $(BUILD) > /dev/null
	cmake --build $(BUILD) --target frostwhim-video -j $(JOBS)

package: build
	@scripts/install-deps --package --video
	cmake $(BUILD) > /dev/null
	cd $(BUILD) && cpack -G DEB

# The browser edition: the site in build-web/, built with Debian's emscripten
# (whose tools find Debian's acorn only through NODE_PATH).
WEB_OBJ ?= build-web-obj
WEB_PORT ?= 8080

web: export NODE_PATH := /usr/share/nodejs
web:
	@scripts/install-deps --web
	@[ -f $(WEB_OBJ)/CMakeCache.txt ] || emcmake cmake -S . -B $(WEB_OBJ) -DCMAKE_BUILD_TYPE=MinSizeRel -DFROSTWHIM_TESTS=OFF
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
	@[ -f $(WINDOWS_BUILD)/CMakeCache.txt ] || cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=src/editions/windows/toolchain-mingw-w64.cmake
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The DOS edition: build-dos/FROSTWHI.COM (DOS names have eight letters;
# "frostwhim" typed at a DOS prompt runs it), 16-bit code from the system's
# g++; its tests run under DOSBox and QEMU in `make test`.
DOS_BUILD ?= build-dos

dos:
	@scripts/install-deps --dos
	@[ -f $(DOS_BUILD)/CMakeCache.txt ] || cmake -S src/editions/dos -B $(DOS_BUILD) -DCMAKE_BUILD_TYPE=MinSizeRel \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/src/editions/dos/toolchain-dos.cmake
	cmake --build $(DOS_BUILD) -j $(JOBS)

clean:
	rm -rf $(BUILD) $(WEB_OBJ) build-web node_modules $(WINDOWS_BUILD) $(DOS_BUILD)
