# make run   - install what is missing, build, and play
# make test  - install what is missing, build with warnings as errors, and run every test
# make bench - build and run the benchmarks (not part of the tests)
# make test-armhf - cross-build for 32-bit ARM and run every test under qemu-arm
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps configure build run test bench clean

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

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD).configure.log

.PHONY: test-armhf
test-armhf:
	@JOBS=$(JOBS) ./tools/ci-armhf.sh
