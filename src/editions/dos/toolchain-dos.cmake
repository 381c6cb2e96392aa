# Builds the DOS edition with the system's own g++ as 16-bit real-mode code
# (`-m16`, from g++-multilib): 32-bit instructions behind operand and address
# prefixes, which a 386 or later runs in real mode. `make dos` uses it.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
# Nothing can be linked before the runtime and the linker script are there.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# -march=i386: without it GCC may use SSE and cmov, which a 386 lacks. No
# exceptions, RTTI, unwind tables or guarded statics: the runtime has none
# of their machinery. No PIC: a .COM is loaded at one fixed offset.
set(FROSTWHIM_DOS_FLAGS "-m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti \
-fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-pic -fno-pie \
-fno-stack-protector -fno-builtin-printf -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "${FROSTWHIM_DOS_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
