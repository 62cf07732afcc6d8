# Top-level commands. `make demo` builds the instrument and renders a demo tune;
# `make test` builds and runs every test (sanitizers, threads, release).
JOBS ?= $(shell nproc)
RELEASE := build/release
SANITIZE := build/sanitize
THREADS := build/threads

.PHONY: all build test test-sanitize test-threads test-release demo bench clean

all: build

build:
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE) -j$(JOBS)

test: test-sanitize test-threads test-release

# Address and UndefinedBehaviour sanitizers over every test.
test-sanitize:
	cmake -S . -B $(SANITIZE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARN_SANITIZE=address,undefined -DTARN_BUILD_BENCH=OFF
	cmake --build $(SANITIZE) -j$(JOBS)
	ctest --test-dir $(SANITIZE) --output-on-failure -j$(JOBS)

# The threading tests under ThreadSanitizer.
test-threads:
	cmake -S . -B $(THREADS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARN_SANITIZE=thread -DTARN_BUILD_BENCH=OFF
	cmake --build $(THREADS) --target thread_tests -j$(JOBS)
	ctest --test-dir $(THREADS) -L thread --output-on-failure

# The optimised build the plug-in ships as, with its tests and benchmarks compiled.
test-release: build
	ctest --test-dir $(RELEASE) --output-on-failure -j$(JOBS)

demo: build
	$(RELEASE)/tools/demo-render/tarn-demo-render demo.wav

bench: build
	$(RELEASE)/bench/tarn_bench --benchmark_counters_tabular=true

clean:
	rm -rf build demo.wav
