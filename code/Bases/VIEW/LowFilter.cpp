/*
 * Scales each value by 1/n as it is stored, so runningAvg is a plain sum that one addition and one
 * subtraction keep current.
 */
#include "Bases/VIEW/LowFilter.h"

CLowFilter::CLowFilter()
    : runningAvg(0.0f), sampleStrength(0.0f), numSamples(0), sampleStored(nullptr), dropMeIndex(0),
      curIndex(0) {}

CLowFilter::~CLowFilter() { delete[] sampleStored; }

void CLowFilter::setUp(u32 n) {
    if (n == 0) n = 1;
    delete[] sampleStored;
    numSamples = n + 1;
    sampleStrength = 1.0f / static_cast<f32>(n);
    runningAvg = 0.0f;
    sampleStored = new f32[numSamples];
    if (!sampleStored) numSamples = 0; // heap exhausted: the filter stays empty and ignores additions
    for (u32 i = 0; i < numSamples; ++i) sampleStored[i] = 0.0f;
    dropMeIndex = 1;
    curIndex = 0;
}

void CLowFilter::addSample(f32 v) {
    if (numSamples == 0) return; // never set up
    // After setUp(2), adding 4, 8 and 10 stores 2, 4 and 5: the average goes to 2, then 6, then 6
    // + 5 - 2 = 9, the mean of 8 and 10.
    sampleStored[curIndex] = v * sampleStrength;
    runningAvg += sampleStored[curIndex] - sampleStored[dropMeIndex];
    curIndex = (curIndex + 1) % numSamples;
    dropMeIndex = (dropMeIndex + 1) % numSamples;
}

void CLowFilter::reset(f32 v) {
    runningAvg = v;
    f32 s = v * sampleStrength;
    // The indices can stay where they are because all slots now hold the same share.
    for (u32 i = 0; i < numSamples; ++i) sampleStored[i] = s;
}
