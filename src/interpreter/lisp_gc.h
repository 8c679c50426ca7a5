#pragma once
// Between the spaces and the collector's record of the slots that refer
// into the temporary space (see the write barrier in lisp.h).

#include <cstdint>

#include "interpreter/lisp.h"

// A mark was taken at the space's free position.
void barrier_note_mark(LSpace *space);
// Where a Restore asked to cut at `target` may cut: the temporary space
// is cut only where the barrier has watched stores across since the cut
// point arose (else the free position: nothing is discarded).
uint8_t *barrier_cut_point(LSpace *space, uint8_t *target);
// The space is about to discard [lo, free position): slots that refer into
// that range get copies in the permanent space; records of slots inside
// the range go.
void barrier_before_discard(LSpace *space, uint8_t *lo);
// The space's free position is now `free`: cut points above it go.
void barrier_after_discard(LSpace *space, uint8_t *free);
// Forgets everything (the interpreter ends).
void barrier_reset();
