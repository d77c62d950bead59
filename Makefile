# Front door. Each command first sets up its groups' packages on a fresh
# Debian machine and decides where the Windows programs run (scripts/
# bootstrap.sh), then does its work in a second make, which sees what set-up
# installed. One command runs at a time in a tree (scripts/in-turn.sh).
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
#   make system-test  the two commands above on bare Debian 12 and unstable machines (root)
#
# command:set-up groups; each then runs the target command-work.
COMMANDS := demo:dll,wine test:dll,tests,gui,wine-each build:dll,tests dist:dll fuzz:fuzz \
	bench:dll,bench,wine window:dll,fonts,wine screenshots:dll,gui,wine lint:dll,lint \
	coverage:dll,tests,gui,coverage,wine system-test:system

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

comma := ,
names := $(foreach command,$(COMMANDS),$(firstword $(subst :, ,$(command))))
groups = $(subst $(comma), ,$(lastword $(subst :, ,$(filter $(1):%,$(COMMANDS)))))
.PHONY: all clean window-run $(names) $(names:=-work)
all: build

# Set-up, then the work in a second make, given the job server ('+').
$(names)::
	@./scripts/in-turn.sh ./scripts/bootstrap.sh $(call groups,$@)
	+@./scripts/in-turn.sh $(MAKE) --no-print-directory $@-work
# The window, open for as long as the user likes, keeps no other command waiting.
window::
	+@$(MAKE) --no-print-directory window-run

# A path below $(CURDIR), which may hold spaces and quotes, as one shell word.
here = '$(subst ','\'',$(CURDIR)/$(1))'
# Configures a preset, leaving a tree's tests as they are: they are in it
# wherever GoogleTest is installed (AUTO); a command builds what it needs.
configure = cmake --preset $(1) -DOMBRY_TEST_PROGRAMS=AUTO >/dev/null
# Builds a preset: two jobs at a time, or as the job server of `make -j` gives.
build = $(call configure,$(1)) && cmake --build --preset $(1)$(if $(findstring jobserver,$(MAKEFLAGS)),, --parallel 2)
# The Wine chosen for an architecture, on a build folder's prefix (its own,
# or the second argument's).
wine_run = cmake/wine-run.sh --arch $(1) --prefix $(call here,build/$(or $(2),$(1))/wineprefix)
# The test in a real window (label gui), on the first architecture only.
gui_test = tests/gui/gui_test.sh --arch $(1) --prefix $(call here,build/$(or $(2),$(1))/wineprefix-x11)
# The 32-bit DLL for users, and a host program with its tree's DLL; the output
# in a log shown on failure, which must be writable first (no old log shown).
build_host = mkdir -p build && : >build/$(1)-build.log && \
	{ { $(call build,win32) --target plugin && $(call build,$(RUN_ARCH)) --target $(1); } \
	  >>build/$(1)-build.log 2>&1 || { cat build/$(1)-build.log; exit 1; }; }
say_why = $(if $(filter win64,$(RUN_ARCH)),echo "$(WINDOWS_WHY)";) true

build-work:
	+$(call build,win32)

demo-work:
	+@$(call build_host,host-sim)
	@$(say_why); echo "The plug-in for users, 32-bit: $(PLUGIN_DLL)"; echo
	@$(call wine_run,$(RUN_ARCH)) --alone build/$(RUN_ARCH)/bin/host-sim.exe --data samples/data $(ARGS)

# Each suite, after a failed one too; the window test on the first build only.
# Where the 32-bit build does not run, only what its static checks read is built.
suite = echo "The $(1) build: its Windows suite"; ctest --preset $(1) $(if $(filter $(1),$(RUN_ARCH)),,-LE gui)
test-work:
	@echo "$(WINDOWS_WHY)"
	+$(call build,native)
	+$(call build,win32) $(if $(filter win32,$(WINDOWS_ARCHS)),,--target static_check_inputs)
	+$(if $(filter win64,$(WINDOWS_ARCHS)),$(call build,win64))
	@status=0; ctest --preset native || status=1; \
	$(if $(filter win32,$(WINDOWS_ARCHS)),,echo "The 32-bit DLL: static checks only"; ctest --preset win32-static || status=1;) \
	$(foreach arch,$(WINDOWS_ARCHS),{ $(call suite,$(arch)); } || status=1;) \
	exit $$status

dist-work:
	+$(call build,win32) --target plugin
	./scripts/make_dist.py --dll $(PLUGIN_DLL) --out build/dist

fuzz-work:  # new inputs to a scratch corpus; fuzz/corpus holds the seeds
	+$(call build,native) --target tokenizer_fuzz
	mkdir -p build/native/fuzz-corpus
	build/native/bin/tokenizer_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	    -print_final_stats=1 -artifact_prefix=build/native/ build/native/fuzz-corpus fuzz/corpus

bench-work:
	+$(call build,native) --target tokenizer_bench
	+$(call build,$(RUN_ARCH)) --target command_bench
	build/native/bin/tokenizer_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	@$(say_why); echo "Whole command, the $(RUN_ARCH) build under Wine:"
	$(call wine_run,$(RUN_ARCH)) --alone build/$(RUN_ARCH)/bin/command_bench.exe

# The host in a window on your display (ARGS: --data FOLDER, --plugin DLL).
window-work:
	@test -n "$$DISPLAY" || { echo "make window: no display (DISPLAY is not set); make test drives the window under Xvfb"; exit 1; }
	+@$(call build_host,host-window)
window-run:
	@$(say_why)
	cd build/$(RUN_ARCH)/bin && $(call here,cmake/wine-run.sh) --arch $(RUN_ARCH) \
	    --prefix $(call here,build/$(RUN_ARCH)/wineprefix-desktop) --alone host-window.exe --data $(call here,samples/data) $(ARGS)

screenshots-work:
	+$(call build_host,host-window)
	$(call gui_test,$(RUN_ARCH)) --bin $(call here,build/$(RUN_ARCH)/bin) --samples $(call here,samples) --shots $(call here,docs)

lint-work:
	$(call configure,win32)
	./scripts/lint.sh build/win32

# Coverage of src/ from the whole suite, with floors: the figures measured
# (branches 94% by gcovr 5, 92% by gcovr 8, which counts a template's apiece).
# The Windows programs write their counts where GCOV_PREFIX says: the path
# compiled into them would be read in the ANSI code page.
COVERAGE_FLOORS := --fail-under-line 100 --fail-under-branch 92
# The counts of each build, without the branches of `throw` (the module has no
# exceptions) or the prefixes (their drive Z: leads to every build's counts).
gcovr_trace = gcovr --root . --filter src/ --exclude-directories '.*wineprefix.*' --exclude-throw-branches \
	--gcov-executable $(1) --json build/coverage/$(2).json build/$(2)
gcovr_report = gcovr --root . --add-tracefile build/coverage/coverage-native.json --add-tracefile build/coverage/$(1).json
coverage-work: coverage := coverage-$(RUN_ARCH)
coverage-work:
	+$(call build,coverage-native)
	+$(call build,$(coverage))
	find build/coverage-native build/$(coverage) -name '*.gcda' -delete
	@status=0; ctest --preset coverage-native || status=1; ctest --preset $(coverage) || status=1; \
	[ $$status -eq 0 ] || { echo "make coverage: the suite failed"; exit $$status; }
	rm -rf build/coverage && mkdir -p build/coverage
	$(call gcovr_trace,gcov,coverage-native)
	$(call gcovr_trace,$(if $(filter win32,$(RUN_ARCH)),i686,x86_64)-w64-mingw32-gcov-posix,$(coverage))
	$(call gcovr_report,$(coverage)) --txt - --print-summary --html-details build/coverage/index.html $(COVERAGE_FLOORS) || \
	  { echo "make coverage: coverage of src/ is below its floor ($(COVERAGE_FLOORS))"; exit 1; }

system-test-work:
	tests/system/system_test.sh

clean:
	rm -rf build
