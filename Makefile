# Top-level commands. `make demo` builds the instrument and renders a demo tune;
# `make test` builds and runs every test (sanitizers, threads, release) and fuzzes the file
# readers for a bounded time.
JOBS ?= $(shell nproc)
RELEASE := build/release
SANITIZE := build/sanitize
THREADS := build/threads
# The sanitizer builds compile at -O1 with line tables only: the reports keep their function,
# file and line, and the compiler spends a fraction of the time of -O2 with full debug info.
# Ninja when it is there (scripts/install-deps.sh installs it); a build folder keeps the generator
# it was made with.
configure = cmake -S $(1) -B $(2) $(if $(wildcard $(2)/CMakeCache.txt),,$(if $(shell command -v ninja),-G Ninja))
SANITIZER_BUILD := -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"

.PHONY: all build bundle check-includes test test-sanitize test-threads test-release test-fuzz install demo bench fuzz clean

all: build

build:
	$(call configure,.,$(RELEASE)) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE) -j$(JOBS)

# The bundle and the renderer alone: no test or benchmark is compiled.
bundle:
	$(call configure,.,$(RELEASE)) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE) -j$(JOBS) --target tarn_vst3_module tarn-render tarn-make-demo-midi

test: check-includes test-sanitize test-threads test-fuzz test-release

# Refuses an include that runs against the arrows between the parts (README, Layout); cheap,
# so it runs before every other test.
check-includes:
	python3 scripts/check-includes.py
test-sanitize test-threads test-fuzz test-release: check-includes

# Address and UndefinedBehaviour sanitizers over every test.
test-sanitize:
	$(call configure,.,$(SANITIZE)) $(SANITIZER_BUILD) -DTARN_SANITIZE=address,undefined -DTARN_BUILD_BENCH=OFF
	cmake --build $(SANITIZE) -j$(JOBS)
	ctest --test-dir $(SANITIZE) --output-on-failure -j$(JOBS)

# The threading tests under ThreadSanitizer.
test-threads:
	$(call configure,.,$(THREADS)) $(SANITIZER_BUILD) -DTARN_SANITIZE=thread -DTARN_BUILD_BENCH=OFF
	cmake --build $(THREADS) --target thread_tests -j$(JOBS)
	ctest --test-dir $(THREADS) -L thread --output-on-failure

# The optimised build the plug-in ships as, with its tests and benchmarks compiled.
test-release: build
	ctest --test-dir $(RELEASE) --output-on-failure -j$(JOBS)

# Copies the bundle to ~/.vst3, where VST 3 hosts on Linux look for it, and the standalone
# program to ~/.local/bin with its resources, desktop entry and icon under ~/.local/share.
LOCAL := $(HOME)/.local
install: bundle
	cmake --build $(RELEASE) -j$(JOBS) --target tarn
	mkdir -p $(HOME)/.vst3
	rm -rf $(HOME)/.vst3/TARN.vst3
	cp -r $(RELEASE)/TARN.vst3 $(HOME)/.vst3/
	install -D -m 755 $(RELEASE)/tarn $(LOCAL)/bin/tarn
	rm -rf $(LOCAL)/share/tarn
	mkdir -p $(LOCAL)/share/tarn/TARN.vst3/Contents
	cp -r $(RELEASE)/TARN.vst3/Contents/Resources $(LOCAL)/share/tarn/TARN.vst3/Contents/
	mkdir -p $(LOCAL)/share/applications
	sed 's|^Exec=tarn|Exec=$(LOCAL)/bin/tarn|' app/tarn/tarn.desktop > $(LOCAL)/share/applications/tarn.desktop
	install -D -m 644 $(RELEASE)/share/icons/tarn.png $(LOCAL)/share/icons/hicolor/256x256/apps/tarn.png
	if command -v update-desktop-database > /dev/null; then \
		update-desktop-database -q $(LOCAL)/share/applications; fi

# Renders the demo tune through the installed bundle, as a host plays it.
demo: install
	$(RELEASE)/tools/tarn-render/tarn-make-demo-midi $(RELEASE)/demo.mid
	$(RELEASE)/tools/tarn-render/tarn-render --midi $(RELEASE)/demo.mid --out demo.wav $(HOME)/.vst3/TARN.vst3

bench: build
	$(RELEASE)/bench/tarn_bench --benchmark_counters_tabular=true

# libFuzzer (clang) on the program-file, bank-file and state-chunk readers, FUZZ_SECONDS each,
# under the address and undefined-behaviour sanitizers; new inputs stay in build/fuzz/corpus.
# A fuzzer runs on one core: as many run at once as there are jobs.
FUZZ := build/fuzz
FUZZ_SECONDS ?= 45
FUZZ_READERS := program bank state
fuzz:
	CC=clang CXX=clang++ $(call configure,tests/fuzz,$(FUZZ)) $(SANITIZER_BUILD)
	cmake --build $(FUZZ) -j$(JOBS) --target $(FUZZ_READERS:%=tarn_fuzz_%) tarn_fuzz_seeds
	$(FUZZ)/tarn_fuzz_seeds $(FUZZ)/corpus
	$(MAKE) --no-print-directory -j$(JOBS) $(FUZZ_READERS:%=fuzz-run-%)

fuzz-run-%:
	@$(FUZZ)/tarn_fuzz_$* -max_total_time=$(FUZZ_SECONDS) -max_len=16384 -timeout=10 \
		-print_final_stats=1 $(FUZZ)/corpus/$* > $(FUZZ)/$*.log 2>&1 \
		|| { tail -n 60 $(FUZZ)/$*.log; exit 1; }
	@echo "fuzz $*: $$(grep -E '^Done [0-9]+ runs' $(FUZZ)/$*.log), no crash"

# The fuzzers once more in every test run, 20 seconds per reader.
test-fuzz:
	$(MAKE) fuzz FUZZ_SECONDS=20

clean:
	rm -rf build demo.wav
