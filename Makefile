# Front door. Each command first sets up the packages of its groups (GROUPS
# below; scripts/bootstrap.sh) and decides where the Windows programs run,
# then does its work (the target COMMAND-work) in a second make, which reads
# what set-up installed and decided. One command runs at a time in a tree
# (scripts/in-turn.sh).
#
#   make demo         the plug-in in the host simulator on the sample mail
#                     (ARGS="--message FILE" and the like: see ARGS=--help)
#   make test         builds everything and runs the whole suite
#   make build        the 32-bit plug-in DLL and the 32-bit Windows test programs
#   make dist         the ZIP for users, in build/dist
#   make fuzz         fuzzes the address tokenizer natively (FUZZ_SECONDS, default 60)
#   make bench        tokenizer (native) and whole-command (Wine) benchmarks
#   make window       the host in a window on your display, with the plug-in
#   make screenshots  the two pictures in docs/, taken from a real run
#   make lint         clang-tidy and cppcheck over src/ and tools/, no findings allowed
#   make coverage     line and branch coverage of src/ from the whole suite, with floors
#   make system-test  demo and test as a newcomer runs them, on bare Debian 12 and
#                     unstable machines (as root; tests/system/system_test.sh)
COMMANDS := demo test build dist fuzz bench window screenshots lint coverage system-test
demo: GROUPS = dll wine
test: GROUPS = dll tests gui wine-each
build: GROUPS = dll tests
dist: GROUPS = dll
fuzz: GROUPS = fuzz
bench: GROUPS = dll bench wine
window: GROUPS = dll fonts wine
screenshots: GROUPS = dll gui wine
lint: GROUPS = dll lint
coverage: GROUPS = dll tests gui coverage wine
system-test: GROUPS = system

FUZZ_SECONDS ?= 60
ARGS ?=
PLUGIN_DLL := build/win32/bin/OmbryTovanal.dll

# A build folder of another user's (root's make demo in a user's clone) stops
# every command first, saying what to do.
build_folder_problem := $(shell ./scripts/check-build-folder.sh)
ifneq ($(.SHELLSTATUS),0)
$(error $(build_folder_problem))
endif

# Where the Windows programs run (scripts/windows-arch.sh says how). Each
# architecture's CMake preset and build folder bear its name (build/win32).
-include build/setup/windows.mk
RUN_ARCH = $(firstword $(WINDOWS_ARCHS))
RUN_PROCESSOR = $(if $(filter win32,$(RUN_ARCH)),i686,x86_64)

.PHONY: all clean window-run $(COMMANDS) $(COMMANDS:=-work)
all: build

# '+' gives the second make the job server of `make -j`.
$(filter-out window,$(COMMANDS)):
	@./scripts/in-turn.sh ./scripts/bootstrap.sh $(GROUPS)
	+@./scripts/in-turn.sh $(MAKE) --no-print-directory $@-work
# The window, open for as long as the user likes, keeps no other command waiting.
window:
	@./scripts/in-turn.sh ./scripts/bootstrap.sh $(GROUPS)
	+@./scripts/in-turn.sh $(MAKE) --no-print-directory $@-work
	+@$(MAKE) --no-print-directory window-run

# A path below $(CURDIR), which may hold spaces and quotes, as one shell word.
here = '$(subst ','\'',$(CURDIR)/$(1))'
# Builds a preset's targets (all by default): two jobs at a time, or as the job
# server of `make -j` gives. Configuring leaves a tree's tests as they are:
# they are in it wherever GoogleTest is installed (AUTO).
configure = cmake --preset $(1) -DOMBRY_TEST_PROGRAMS=AUTO >/dev/null
jobs = $(if $(findstring jobserver,$(MAKEFLAGS)),,--parallel 2)
build = $(call configure,$(1)) && cmake --build --preset $(1) $(jobs) $(if $(2),--target $(2))
# The Wine chosen for an architecture, on its build folder's prefix.
wine_run = cmake/wine-run.sh --arch $(1) --prefix $(call here,build/$(1)/wineprefix)
# The 32-bit DLL for users and a host program of the first build, their output
# in a log shown on failure (this build's alone).
build_host = mkdir -p build && { { $(call build,win32,plugin) && $(call build,$(RUN_ARCH),$(1)); } \
	>build/$(1)-build.log 2>&1 || { cat build/$(1)-build.log; exit 1; }; }
say_why = $(if $(filter win64,$(RUN_ARCH)),echo "$(WINDOWS_WHY)";) true

build-work:
	+$(call build,win32)

demo-work:
	+@$(call build_host,host-sim)
	@$(say_why); echo "The plug-in for users, 32-bit: $(PLUGIN_DLL)"; echo
	@$(call wine_run,$(RUN_ARCH)) --alone build/$(RUN_ARCH)/bin/host-sim.exe \
	    --data samples/data $(ARGS)

# Each suite, after a failed one too; the window test on the first build only.
# Where the 32-bit build does not run, only what its static checks read is built.
test-work:
	@echo "$(WINDOWS_WHY)"
	+$(call build,native)
	+$(call build,win32,$(if $(filter win32,$(WINDOWS_ARCHS)),,static_check_inputs))
	+$(if $(filter win64,$(WINDOWS_ARCHS)),$(call build,win64))
	@status=0; ctest --preset native || status=1; \
	$(if $(filter win32,$(WINDOWS_ARCHS)),,echo "The 32-bit DLL: static checks only"; \
	  ctest --preset win32-static || status=1;) \
	$(foreach arch,$(WINDOWS_ARCHS),echo "The $(arch) build: its Windows suite"; \
	  ctest --preset $(arch) $(if $(filter $(arch),$(RUN_ARCH)),,-LE gui) || status=1;) \
	exit $$status

dist-work:
	+$(call build,win32,plugin)
	./scripts/make_dist.py --dll $(PLUGIN_DLL) --out build/dist

fuzz-work:  # new inputs to a scratch corpus; fuzz/corpus holds the seeds
	+$(call build,native,tokenizer_fuzz)
	mkdir -p build/native/fuzz-corpus
	build/native/bin/tokenizer_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	    -print_final_stats=1 -artifact_prefix=build/native/ build/native/fuzz-corpus fuzz/corpus

bench-work:
	+$(call build,native,tokenizer_bench)
	+$(call build,$(RUN_ARCH),command_bench)
	build/native/bin/tokenizer_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	@$(say_why); echo "Whole command, the $(RUN_ARCH) build under Wine:"
	$(call wine_run,$(RUN_ARCH)) --alone build/$(RUN_ARCH)/bin/command_bench.exe

# The host in a window on your display (ARGS: --data FOLDER, --plugin DLL).
window-work:
	@test -n "$$DISPLAY" || { echo "make window: no display (DISPLAY is not set);" \
	  "make test drives the window under Xvfb"; exit 1; }
	+@$(call build_host,host-window)
window-run:
	@$(say_why)
	cd build/$(RUN_ARCH)/bin && $(call here,cmake/wine-run.sh) --arch $(RUN_ARCH) \
	    --prefix $(call here,build/$(RUN_ARCH)/wineprefix-desktop) --alone host-window.exe \
	    --data $(call here,samples/data) $(ARGS)

screenshots-work:
	+$(call build_host,host-window)
	tests/gui/gui_test.sh --arch $(RUN_ARCH) --prefix $(call here,build/$(RUN_ARCH)/wineprefix-x11) \
	    --bin $(call here,build/$(RUN_ARCH)/bin) --samples $(call here,samples) \
	    --shots $(call here,docs)

lint-work:
	$(call configure,win32)
	./scripts/lint.sh build/win32

# Coverage of src/ from the whole suite, with floors: the figures measured
# (branches 94% by gcovr 5, 92% by gcovr 8, which counts a template's apiece).
COVERAGE_FLOORS := --fail-under-line 100 --fail-under-branch 92
# The counts of each build, without the branches of `throw` (the module has no
# exceptions) or the prefixes (their drive Z: leads to every build's counts).
gcovr_trace = gcovr --root . --filter src/ --exclude-directories '.*wineprefix.*' \
	--exclude-throw-branches --gcov-executable $(1) --json build/coverage/$(2).json build/$(2)
coverage-work: coverage = coverage-$(RUN_ARCH)
coverage-work:
	+$(call build,coverage-native)
	+$(call build,$(coverage))
	find build/coverage-native build/$(coverage) -name '*.gcda' -delete
	@status=0; ctest --preset coverage-native || status=1; ctest --preset $(coverage) || status=1; \
	[ $$status -eq 0 ] || { echo "make coverage: the suite failed"; exit $$status; }
	rm -rf build/coverage && mkdir -p build/coverage
	$(call gcovr_trace,gcov,coverage-native)
	$(call gcovr_trace,$(RUN_PROCESSOR)-w64-mingw32-gcov-posix,$(coverage))
	gcovr --root . --add-tracefile build/coverage/coverage-native.json \
	    --add-tracefile build/coverage/$(coverage).json --txt - --print-summary \
	    --html-details build/coverage/index.html $(COVERAGE_FLOORS) || \
	  { echo "make coverage: coverage of src/ is below its floor ($(COVERAGE_FLOORS))"; exit 1; }

system-test-work:
	tests/system/system_test.sh

clean:
	rm -rf build
