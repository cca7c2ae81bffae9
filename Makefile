# make demo    set up, build and start the shell on a demo drive
# make test    set up, build and run every test
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DEMO_DRIVE ?= $(CURDIR)/$(BUILD)/demo-drive
QUIRNET_TESTS ?= ON

.PHONY: all build demo test unit-test install-players bench clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIRNET_TESTS=$(QUIRNET_TESTS)
	cmake --build $(BUILD) -j $(JOBS)

demo:
	scripts/setup.sh demo
	$(MAKE) build QUIRNET_TESTS=OFF
	scripts/make-demo-drive.sh "$(DEMO_DRIVE)" "$(CURDIR)/$(BUILD)"
	cd "$(DEMO_DRIVE)" && QUIRNET_DRIVE_C="$(DEMO_DRIVE)" "$(CURDIR)/$(BUILD)/quirnet"

test:
	scripts/setup.sh test
	scripts/run-tests.sh

install-players: build
	scripts/install-players.sh

bench:
	scripts/setup.sh bench
	$(MAKE) build
	bench/run.sh --build $(BUILD)

clean:
	rm -rf $(BUILD) build-asan build-fuzz
