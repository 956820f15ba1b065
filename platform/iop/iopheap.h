// The I/O processor's heap (2 MiB of IOP memory), as the SIF library offers it to the main processor.
#pragma once

int sceSifInitIopHeap();
void* sceSifAllocIopHeap(unsigned int size);
int sceSifFreeIopHeap(void* addr);
