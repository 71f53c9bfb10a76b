/* Preloaded into a program, writes the process's peak resident size in KiB
 * (VmHWM of /proc/self/status) to the file QLX26T_PEAK_OUT names, as the
 * process ends:
 *   QLX26T_PEAK_OUT=peak LD_PRELOAD=libqlx26t_peak_resident.so PROGRAM ...
 * Read in the process itself, the figure agreed to within a page with an
 * exact walk of /proc/self/smaps; the ru_maxrss a parent gets from wait4 is
 * taken during the exit from per-CPU page counters that are not yet summed,
 * and moved by up to 144 KiB between identical runs. */
#include <stdio.h>
#include <stdlib.h>

__attribute__((destructor)) static void write_peak_resident(void) {
    const char* out_path = getenv("QLX26T_PEAK_OUT");
    if (out_path == NULL) return;
    FILE* status = fopen("/proc/self/status", "r");
    if (status == NULL) return;
    char line[256];
    long kib = -1;
    while (fgets(line, sizeof line, status) != NULL)
        if (sscanf(line, "VmHWM: %ld", &kib) == 1) break;
    fclose(status);
    FILE* out = fopen(out_path, "w");
    if (out == NULL) return;
    fprintf(out, "%ld\n", kib);
    fclose(out);
}
