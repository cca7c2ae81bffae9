# make demo             set up, build and start the shell on a demo drive
# make test             set up, build and run every test
# make check            build and run the structure and unit tests alone (the edit-test loop)
# make format           lay the code out by .clang-format
# make install          build and install under PREFIX (default /usr/local)
# make install-players  install, then link the installed player into your drive C:
# make package          build the Debian package build/quirnet_<version>_<arch>.deb
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DEMO_DRIVE ?= $(abspath $(BUILD))/demo-drive
QUIRNET_TESTS ?= ON
PREFIX ?= /usr/local
# The scripts build in the same folder, with as many jobs.
export BUILD JOBS
# Installing where you may not write goes through sudo; nothing else does.
SUDO = $(shell p='$(PREFIX)'; while [ ! -e "$$p" ]; do p=$$(dirname "$$p"); done; \
         [ -w "$$p" ] || [ "$$(id -u)" -eq 0 ] || echo sudo)

.PHONY: all build demo test check format install install-players package bench clean

all: build

build:
	scripts/configure.sh $(BUILD) -DQUIRNET_TESTS=$(QUIRNET_TESTS)
	cmake --build $(BUILD) -j $(JOBS)

# The shell's own exit code 255 (Ctrl-C) is no failure of the demo: make says nothing then.
demo:
	@scripts/setup.sh demo
	@scripts/demo.sh "$(abspath $(BUILD))" "$(abspath $(DEMO_DRIVE))" || [ $$? -eq 255 ]

test:
	@scripts/setup.sh test
	@scripts/run-tests.sh

# No set-up and no sanitizer or fuzz builds: what make test set up once is used.
check:
	scripts/configure.sh $(BUILD) -DQUIRNET_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS) --target quirnet_structure_tests quirnet_unit_tests
	cd $(BUILD) && ctest -L 'structure|unit' -j $(JOBS) --timeout 300 --output-on-failure

format:
	@scripts/setup.sh format
	git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tools/*.cpp' 'tools/*.h' 'tests/*.cpp' 'tests/*.h' \
	  'fuzz/*.cpp' 'fuzz/*.h' | xargs -0 clang-format -i

install:
	@$(MAKE) --no-print-directory build QUIRNET_TESTS=OFF
	$(SUDO) cmake --install $(BUILD) --prefix "$(PREFIX)"

install-players: install
	"$(PREFIX)/bin/quirnet-install-players"

package:
	@scripts/setup.sh package
	@$(MAKE) --no-print-directory build QUIRNET_TESTS=OFF
	cd $(BUILD) && cpack -G DEB

bench:
	scripts/setup.sh bench
	$(MAKE) build
	bench/run.sh --build $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-fuzz
