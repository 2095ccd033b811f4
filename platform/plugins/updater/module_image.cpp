// The updater module's file, carried in the program file (see module.h). The build gives its path.
__asm__(
    ".section .rodata.brovanite_updater,\"a\"\n"
    ".balign 64\n"
    ".globl brovanite_updater_image_begin\n"
    ".hidden brovanite_updater_image_begin\n"
    "brovanite_updater_image_begin:\n"
    ".incbin \"" BROVANITE_UPDATER_MODULE_FILE
    "\"\n"
    ".globl brovanite_updater_image_end\n"
    ".hidden brovanite_updater_image_end\n"
    "brovanite_updater_image_end:\n"
    ".previous\n");
