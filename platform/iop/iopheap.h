// The I/O processor's memory and heap, as the SIF library offers them to the main processor.
//
// IOP memory is a 2 MiB host buffer; an IOP address is a byte offset into it. The first 64 KiB stand for
// the IOP kernel and resident modules, so 0 is never a heap address. The heap pointers that
// sceSifAllocIopHeap returns are IOP addresses carried in a pointer (the system stores them as u32);
// they are never host pointers.
#pragma once
#include <cstdint>

int sceSifInitIopHeap();                     // 0; idempotent
void* sceSifAllocIopHeap(unsigned int size); // IOP address, or null when no run is large enough
int sceSifFreeIopHeap(void* addr);           // 0, or -1 when addr is not an allocated block
