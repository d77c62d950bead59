# Front door. Each command first sets up what it uses on a fresh Debian
# machine: scripts/bootstrap.sh installs its set-up groups' packages when run
# as root, and decides where the Windows programs run (build/setup/windows.mk,
# from scripts/windows-arch.sh). Then the command's work runs in a second
# make, which sees what set-up installed. One command runs at a time in a
# tree (scripts/in-turn.sh).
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
#
# command:set-up groups (scripts/bootstrap.sh); each runs the target command-work.
COMMANDS := demo:dll,wine test:dll,tests,gui,wine-each build:dll,tests dist:dll fuzz:fuzz \
	bench:dll,bench,wine window:dll,fonts,wine screenshots:dll,gui,wine lint:dll,lint \
	coverage:dll,tests,gui,coverage,wine

FUZZ_SECONDS ?= 60
ARGS ?=
PLUGIN_DLL := build/win32/bin/OmbryTovanal.dll

# Every command writes to the build folder: one that another user made (root's
# make demo in a user's clone) stops it first, saying what to do.
build_folder_problem := $(shell ./scripts/check-build-folder.sh)
ifneq ($(.SHELLSTATUS),0)
$(error $(build_folder_problem))
endif

# Where the Windows programs run: WINDOWS_ARCHS, the builds whose suites run
# (the first one runs demo, bench, window, screenshots and coverage), and
# WINDOWS_WHY, the reason. Each architecture's CMake preset and build folder
# bear its name (build/win32, build/win64).
-include build/setup/windows.mk
RUN_ARCH = $(firstword $(WINDOWS_ARCHS))

comma := ,
names := $(foreach command,$(COMMANDS),$(firstword $(subst :, ,$(command))))
groups = $(subst $(comma), ,$(lastword $(subst :, ,$(filter $(1):%,$(COMMANDS)))))
.PHONY: all clean window-run $(names) $(names:=-work)
all: build

# Set-up, then the work in a second make, whose recipe line starts with '+'
# so that it gets the job server.
$(names)::
	@./scripts/in-turn.sh ./scripts/bootstrap.sh $(call groups,$@)
	+@./scripts/in-turn.sh $(MAKE) --no-print-directory $@-work
# The window, open for as long as the user likes, keeps no other command waiting.
window::
	+@$(MAKE) --no-print-directory window-run

# A path as one shell word, whatever it holds: recipes give paths below
# $(CURDIR), which may hold spaces and quotes, to programs that want them whole.
here = '$(subst ','\'',$(CURDIR)/$(1))'
# Configures a preset. Every command leaves a tree's tests as they are: the
# GoogleTest programs are in it wherever GoogleTest is installed (AUTO), and a
# command builds only the targets it needs.
configure = cmake --preset $(1) -DOMBRY_TEST_PROGRAMS=AUTO >/dev/null
# Builds a preset: two jobs at a time, or as many as the job server of a
# `make -j` gives.
build = $(call configure,$(1)) && cmake --build --preset $(1)$(if $(findstring jobserver,$(MAKEFLAGS)),, --parallel 2)
# The Wine chosen for an architecture, on a build folder's prefix (the
# architecture's own unless a second argument names another).
wine_run = cmake/wine-run.sh --arch $(1) --prefix $(call here,build/$(or $(2),$(1))/wineprefix)
# The end-to-end test in a real window (CTest label gui) runs on the first
# architecture only; its prefix, for windows on a display, is its own.
gui_test = tests/gui/gui_test.sh --arch $(1) --prefix $(call here,build/$(or $(2),$(1))/wineprefix-x11)
# The 32-bit DLL for users, and a host program of the tree that runs, which
# brings that tree's own DLL; quietly: the output goes to a log, shown on
# failure. A log that cannot be written stops it before the build, so that an
# old log is never shown as this build's failure.
build_host = mkdir -p build && : >build/$(1)-build.log && \
	{ { $(call build,win32) --target plugin && $(call build,$(RUN_ARCH)) --target $(1); } \
	  >>build/$(1)-build.log 2>&1 || { cat build/$(1)-build.log; exit 1; }; }
# The reason, where the first architecture is not the product's.
say_why = $(if $(filter win64,$(RUN_ARCH)),echo "$(WINDOWS_WHY)";) true

build-work:
	+$(call build,win32)

demo-work:
	+@$(call build_host,host-sim)
	@$(say_why); echo "The plug-in for users, 32-bit: $(PLUGIN_DLL)"; echo
	@$(call wine_run,$(RUN_ARCH)) build/$(RUN_ARCH)/bin/host-sim.exe --data samples/data $(ARGS)

# Each suite; a failure is noted and the next suite runs all the same. Wine
# prefixes are made before CTest runs, so that no test pays for one in its time
# limit. Where the 32-bit build does not run, only the DLL and what its static
# checks read are built.
suite = echo "The $(1) build: its Windows suite"; $(call wine_run,$(1)) --init && \
	$(if $(filter $(1),$(RUN_ARCH)),$(call gui_test,$(1)) --init && ctest --preset $(1),ctest --preset $(1) -LE gui)
test-work:
	@echo "$(WINDOWS_WHY)"
	+$(call build,native)
	+$(call build,win32) $(if $(filter win32,$(WINDOWS_ARCHS)),,--target static_check_inputs)
	+$(if $(filter win64,$(WINDOWS_ARCHS)),$(call build,win64))
	@status=0; ctest --preset native || status=1; \
	$(if $(filter win32,$(WINDOWS_ARCHS)),,echo "The 32-bit DLL: static checks only"; ctest --preset win32-static || status=1;) \
	$(foreach arch,$(WINDOWS_ARCHS),{ $(call suite,$(arch)); } || status=1; $(call wine_run,$(arch)) --stop;) \
	exit $$status

dist-work:
	+$(call build,win32) --target plugin
	./scripts/make_dist.py --dll $(PLUGIN_DLL) --out build/dist

# New inputs go to a scratch corpus in the build folder; fuzz/corpus holds the seeds.
fuzz-work:
	+$(call build,native) --target tokenizer_fuzz
	mkdir -p build/native/fuzz-corpus
	build/native/bin/tokenizer_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	    -print_final_stats=1 -artifact_prefix=build/native/ build/native/fuzz-corpus fuzz/corpus

bench-work:
	+$(call build,native) --target tokenizer_bench
	+$(call build,$(RUN_ARCH)) --target command_bench
	build/native/bin/tokenizer_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	@$(say_why); echo "Whole command, the $(RUN_ARCH) build under Wine:"
	$(call wine_run,$(RUN_ARCH)) build/$(RUN_ARCH)/bin/command_bench.exe

# The host in a window on your display, on the samples (ARGS: --data FOLDER,
# --plugin DLL), in a Wine prefix of its own.
window-work:
	@test -n "$$DISPLAY" || { echo "make window: no display (DISPLAY is not set); make test drives the window under Xvfb"; exit 1; }
	+@$(call build_host,host-window)
window-run:
	@$(say_why)
	cd build/$(RUN_ARCH)/bin && $(call here,cmake/wine-run.sh) --arch $(RUN_ARCH) \
	    --prefix $(call here,build/$(RUN_ARCH)/wineprefix-desktop) host-window.exe --data $(call here,samples/data) $(ARGS)

# The README's two pictures, captured from a run of the gui test.
screenshots-work:
	+$(call build_host,host-window)
	$(call gui_test,$(RUN_ARCH)) --bin $(call here,build/$(RUN_ARCH)/bin) --samples $(call here,samples) --shots $(call here,docs)

lint-work:
	$(call configure,win32)
	./scripts/lint.sh build/win32

# Line and branch coverage of src/ from the whole suite, native and under Wine,
# with floors below which it fails (the figures measured, the lines' at least
# 95%). The Windows programs write their counts where GCOV_PREFIX says: the
# build folder's path compiled into them would be read in the ANSI code page.
COVERAGE_LINE_FLOOR := 100
COVERAGE_BRANCH_FLOOR := 94
coverage-work: coverage := coverage-$(RUN_ARCH)
coverage-work:
	+$(call build,coverage-native)
	+$(call build,$(coverage))
	find build/coverage-native build/$(coverage) -name '*.gcda' -delete
	@status=0; ctest --preset coverage-native || status=1; \
	export GCOV_PREFIX=$(call here,build/$(coverage)); \
	export GCOV_PREFIX_STRIP=$$(printf '%s' "$$GCOV_PREFIX" | tr -cd / | wc -c); \
	$(call wine_run,$(RUN_ARCH),$(coverage)) --init && $(call gui_test,$(RUN_ARCH),$(coverage)) --init && \
	ctest --preset $(coverage) || status=1; \
	$(call wine_run,$(RUN_ARCH),$(coverage)) --stop; \
	[ $$status -eq 0 ] || { echo "make coverage: the suite failed"; exit $$status; }
	./scripts/coverage-report.sh build/coverage-native build/$(coverage) \
	    $(if $(filter win32,$(RUN_ARCH)),i686,x86_64)-w64-mingw32-gcov-posix $(COVERAGE_LINE_FLOOR) $(COVERAGE_BRANCH_FLOOR)

clean:
	rm -rf build
