// The appliance's bandwidth library: one configuration record per type, and the hooks that
// make components take up a changed configuration.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

typedef struct BandwidthGlobalConf {
    unsigned char library0[4];   // the library's own
    uint32_t mode;               // 1 limits in force, 3 by schedule, 2 off
    unsigned char library1[16];  // the library's own
    char schedulePlan[256];      // NUL-terminated text, at most 255 bytes
} BandwidthGlobalConf;

// Fills `record` with the configuration of `type`. Negative on failure.
int QIROBandwidthGlobalConfGet(int type, BandwidthGlobalConf* record);
// Stores a record that QIROBandwidthGlobalConfGet filled. Negative on failure.
int QIROBandwidthGlobalConfSet(BandwidthGlobalConf* record);

int QIROBandwidthHupSimulator(void);
int QIROBandwidthHupVostrel(void);
int QIROBandwidthHupWebDAV(void);

}

static_assert(sizeof(BandwidthGlobalConf) == 280, "the record exchanged is 280 bytes");
static_assert(offsetof(BandwidthGlobalConf, mode) == 4, "mode is at byte 4");
static_assert(offsetof(BandwidthGlobalConf, schedulePlan) == 24, "the plan is at byte 24");
