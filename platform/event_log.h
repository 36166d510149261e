// The appliance's event log and its log daemon.
#pragma once

extern "C" {

// Records the event `id` with its four texts. Negative on failure.
int QIROLogSet1(int level, int kind, unsigned int id, const char* text1, const char* text2,
                const char* text3, const char* text4);
// 1: restarts the log daemon. 0: updates the daemon's run key. Negative on failure.
int QIROQirologd(int action);

}
