# Sourced by scripts/build and scripts/test for the sanitizer build (--sanitize): the options of
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, with the suppression files kept
# beside this one. Every program the tests start (servidor, coletor, refinor, orvalis-db) inherits
# them, and so does the server's run at build time that writes the client proxy. A report ends the
# program with 86, so it is never taken for the program's own failure (many exit 1 on purpose).
dir_san="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export ASAN_OPTIONS="exitcode=86:detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0:strict_string_checks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$dir_san/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="exitcode=86:suppressions=$dir_san/ubsan.supp:print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
unset dir_san
