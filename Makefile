# make run   - install what is missing, build, and play
# make test  - install what is missing, build with warnings as errors, and run every test
# make bench - build and run the benchmarks (not part of the tests)
# make test-clang - the whole suite built with clang (in $(BUILD)-clang)
# make test-asan  - the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer
# make fuzz       - the fuzz targets, FUZZ_SECONDS each, over the seeds in fuzz/corpus
# make test-armhf - cross-build for 32-bit ARM and run every test under qemu-arm
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
FUZZ_SECONDS ?= 60
SANITIZER_ENV = LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1
# Leaks inside the GL driver are not ours (tools/lsan.supp). The driver is unloaded before the
# leak check, which then cannot name it, so the suite runs with it preloaded.
GL_DRIVER = $(wildcard /usr/lib/$(shell gcc -dumpmachine)/dri/swrast_dri.so)
ASAN_SUITE_ENV = $(SANITIZER_ENV)$(if $(GL_DRIVER),:verify_asan_link_order=0 LD_PRELOAD=$(GL_DRIVER))

.PHONY: deps configure build run test bench clean test-clang test-asan fuzz

deps:
	@./tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DZV_WERROR=ON > $(BUILD).configure.log 2>&1 || (cat $(BUILD).configure.log; exit 1)

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

run: configure
	@cmake --build $(BUILD) -j$(JOBS) --target zarvolt
	./$(BUILD)/zarvolt $(ARGS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS) --timeout 600

bench: deps
	@cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_BENCH=ON -DZV_BUILD_TESTS=OFF > /dev/null
	@cmake --build $(BUILD)-bench -j$(JOBS) --target zarvolt_bench
	./$(BUILD)-bench/zarvolt_bench

# configure-in DIR FLAGS: configures a build folder of its own, quietly unless it fails.
define configure-in
	@cmake -S . -B $(1) $(2) > $(1).configure.log 2>&1 || (cat $(1).configure.log; exit 1)
endef

test-clang: deps
	$(call configure-in,$(BUILD)-clang,$(CMAKE_FLAGS) -DCMAKE_CXX_COMPILER=clang++ -DZV_WERROR=ON)
	@cmake --build $(BUILD)-clang -j$(JOBS)
	@cd $(BUILD)-clang && ctest --output-on-failure -j$(JOBS) --timeout 600

test-asan: deps
	$(call configure-in,$(BUILD)-asan,$(CMAKE_FLAGS) -DZV_SANITIZE=ON -DZV_WERROR=ON)
	@cmake --build $(BUILD)-asan -j$(JOBS)
	@cd $(BUILD)-asan && $(ASAN_SUITE_ENV) ctest --output-on-failure -j$(JOBS) --timeout 900

fuzz: deps
	$(call configure-in,$(BUILD)-fuzz,$(CMAKE_FLAGS) -DCMAKE_CXX_COMPILER=clang++ \
	  -DZV_BUILD_FUZZ=ON -DZV_BUILD_TESTS=OFF)
	@cmake --build $(BUILD)-fuzz -j$(JOBS) --target fuzz_prefs fuzz_progress fuzz_scene fuzz_input fuzz_image
	@$(SANITIZER_ENV) ./fuzz/run.sh $(BUILD)-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD).configure.log
	rm -rf $(BUILD)-clang $(BUILD)-asan $(BUILD)-fuzz $(BUILD)-*.configure.log

.PHONY: test-armhf
test-armhf:
	@JOBS=$(JOBS) ./tools/ci-armhf.sh
