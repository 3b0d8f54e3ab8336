# Two entry points for a fresh Debian machine:
#   make run    installs what is missing, builds and starts the program
#   make test   installs what is missing, builds and runs every test (also the sanitizer builds)

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS ?= $(shell nproc)
BUILD ?= build

PACKAGES := build-essential cmake pkg-config git \
	libwxgtk3.2-dev wx3.2-i18n libsqlite3-dev libsodium-dev libserialport-dev libconcurrentqueue-dev \
	libgtest-dev libgmock-dev libbenchmark-dev socat \
	clang clang-format libclang-rt-14-dev xvfb xauth xfonts-base python3 libx11-dev \
	desktop-file-utils xdg-utils shared-mime-info libglib2.0-bin \
	libpango1.0-dev libcairo2-dev libcli11-dev libphonenumber-dev \
	libebook-contacts1.2-dev

.PHONY: run test deps build check check-format check-release check-asan check-tsan check-fuzz clean

run: deps build
	./$(BUILD)/bin/ZorvikE

test: deps check

deps:
	$(SUDO) apt-get update
	DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $(PACKAGES)

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

# Every test: the source format, the normal build with the window tests under Xvfb, the core and
# the libraries under ASan + UBSan, the libraries under TSan, and a short run of each fuzzer.
check: check-format check-release check-asan check-tsan check-fuzz

check-format:
	bash tools/checks/check-format.sh

check-release: build
	@# -noreset: Xvfb would otherwise reset whenever its last client leaves, and a window test
	@# that connects during the reset cannot open the display.
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure -j$(JOBS)
	@# Each benchmark builds and runs once, briefly; its figures are not judged here. The
	@# window benchmark needs a display, so every one runs under Xvfb.
	@for b in $(BUILD)/bin/bench_* $(BUILD)/bin/*_bench; do \
		[ -x "$$b" ] || continue; echo "benchmark smoke run: $$b"; \
		xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$$b" --benchmark_min_time=0.01 > /dev/null \
			|| exit 1; \
	done

check-asan:
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DZORVIK_SANITIZE=address \
		-DZORVIK_BUILD_UI=OFF -DZORVIK_BUILD_BENCH=OFF
	cmake --build $(BUILD)-asan -j$(JOBS)
	cd $(BUILD)-asan && ctest --output-on-failure -j$(JOBS)

check-tsan:
	cmake -S . -B $(BUILD)-tsan -DCMAKE_BUILD_TYPE=Debug -DZORVIK_SANITIZE=thread \
		-DZORVIK_LIBS_ONLY=ON -DZORVIK_BUILD_BENCH=OFF
	cmake --build $(BUILD)-tsan -j$(JOBS)
	cd $(BUILD)-tsan && ctest --output-on-failure -j$(JOBS)

check-fuzz:
	@if [ -f fuzz/CMakeLists.txt ]; then \
		CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
			-DZORVIK_BUILD_FUZZ=ON -DZORVIK_BUILD_UI=OFF -DZORVIK_BUILD_TESTS=OFF \
			-DZORVIK_BUILD_BENCH=OFF && \
		cmake --build $(BUILD)-fuzz -j$(JOBS) && \
		cmake --build $(BUILD)-fuzz --target fuzz-run; \
	else echo "no fuzz targets"; fi

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan $(BUILD)-fuzz
