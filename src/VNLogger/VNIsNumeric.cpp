/*
 * Accepts ASCII digits alone; a sign, blank or null gives 0.
 */
#include "VNIsNumeric.h"

int IsNumeric(const char* text) {
    if (text == nullptr) return 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') return 0;
    }
    return 1;
}
