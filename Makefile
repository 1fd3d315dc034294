# The two commands of the README:
#   make run   installs what is missing, builds, and starts QVSample
#   make test  installs what is missing, builds, and runs every test
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
# The whole-wizard tests (two objects learnt; the tour at the default
# settings) learn within frame deadlines that the sanitizer's slowdown cannot
# keep; their threads are the ones the other wizard tests check under
# ThreadSanitizer.
TSAN_EXCLUDE ?= ^(wizard_objects_test|wizard_tour_test)$$

.PHONY: run test test-asan test-tsan test-valgrind-video build deps deps-tests clean

deps:
	./scripts/deps.sh

deps-tests:
	./scripts/deps.sh --tests

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DTX_BUILD_TESTS=OFF -DTX_BUILD_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/apps/sample/QVSample ]; then \
		exec $(BUILD)/apps/sample/QVSample; \
	else \
		echo "QVSample is not built yet: the libraries were built in $(BUILD)/."; \
	fi

test: deps-tests
	cmake -S . -B $(BUILD)-tests -G Ninja
	cmake --build $(BUILD)-tests -j $(JOBS)
	cd $(BUILD)-tests && ctest -j $(JOBS) --output-on-failure

test-asan: deps-tests
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTX_SANITIZE=ON -DTX_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan-suppressions.txt:print_suppressions=0 TX_VIDEO_TABLE_SMALL=1 \
		ctest -j $(JOBS) --output-on-failure

# The sanitizer builds run the video reader's table in its small form (every
# row, one-second clips, a few seeks each way), as valgrind does: the whole
# table runs in the plain build.
#
# ThreadSanitizer over every test; reports in libraries we do not build
# (OpenCV's TBB workers, GDAL) are suppressed in scripts/tsan-suppressions.txt.
test-tsan: deps-tests
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DTX_TSAN=ON -DTX_BUILD_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 history_size=7 suppressions=$(CURDIR)/scripts/tsan-suppressions.txt" \
		TX_VIDEO_TABLE_SMALL=1 ctest -j $(JOBS) --output-on-failure -E '$(TSAN_EXCLUDE)'

# The video reader's table of containers under valgrind's memcheck (FFmpeg
# is not built with the sanitizers), its small form in four shards side by
# side; scripts/valgrind-video.sh.
test-valgrind-video: deps-tests
	cmake -S . -B $(BUILD)-tests -G Ninja
	cmake --build $(BUILD)-tests -j $(JOBS) --target video_reader_containers_test
	./scripts/valgrind-video.sh $(BUILD)-tests 4

clean:
	rm -rf $(BUILD) $(BUILD)-tests $(ASAN_BUILD) $(TSAN_BUILD)
