#pragma once
// The network layer's log: every step is one line on standard output,
//   "[hh:mm:ss.mmm] <module>: <message>"
// with the local wall-clock time (read for the reader only; nothing else
// uses it), or "[time unavailable] <module>: <message>" when the clock
// cannot be read.  `module` names the source module of the line.  Each
// line is flushed at once.

namespace ferox {

void net_log(const char *module, const char *format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace ferox
