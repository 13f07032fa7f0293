#pragma once
// A write that would take a file past the process's file-size limit (a
// `ulimit -f` of the shell that started the program) sends SIGXFSZ, whose
// default ends the process: a report would be left ending in a piece of a
// line, with no end banner and nothing told.  Ignored, the write fails with
// EFBIG instead, and every file of the program takes the way of a full
// medium: the failure told with its reason, the file kept whole, the program
// going on.  Called first thing in main, before any file is opened.
namespace platform {

void IgnoreFileSizeSignal();

} // namespace platform
