#pragma once

#include "base/camInfo.h"

#include <QString>

// Kinds of device that follow rules of their own, told from the record alone,
// so that every place that treats them differently asks the same question.

// The RN family's encoder-protocol devices: an "RN" record whose MAC text
// contains the encoder block (case-sensitive, base/MacAddress). The block alone does not make
// one: a device of another family may carry it, and must not be sent the
// requests (and the default account) meant for those devices.
bool isEncoderProtocolDevice(const camInfo &info);
