/* The yardstick for qlxconv's Markdown work: md4c's own HTML renderer over a
 * file, the HTML kept in memory and thrown away.
 *   qlx26t_md_html [-n RUNS] [--github] FILE
 * prints the input's bytes, the HTML's bytes and the best of RUNS renderings
 * (default 1) in seconds, reading the file once before the first. Run once as
 * a whole process, it stands beside a qlxconv process over the same file. */
#include <md4c-html.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef struct {
    char* bytes;
    size_t size;
    size_t capacity;
} Buffer;

/* Appends, as a program that keeps the page would; the capacity stays from
 * one rendering to the next, so later runs do not pay for growing it. */
static void append(const MD_CHAR* text, MD_SIZE size, void* data) {
    Buffer* b = data;
    if (b->size + size > b->capacity) {
        size_t capacity = b->capacity ? b->capacity : 1 << 16;
        while (capacity < b->size + size) capacity *= 2;
        char* grown = realloc(b->bytes, capacity);
        if (!grown) {
            fprintf(stderr, "qlx26t_md_html: out of memory\n");
            exit(1);
        }
        b->bytes = grown;
        b->capacity = capacity;
    }
    memcpy(b->bytes + b->size, text, size);
    b->size += size;
}

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int read_whole(const char* path, Buffer* into) {
    FILE* f = fopen(path, "rb");
    if (!f) return -1;
    char chunk[1 << 16];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) append(chunk, (MD_SIZE)got, into);
    int failed = ferror(f);
    fclose(f);
    return failed ? -1 : 0;
}

int main(int argc, char** argv) {
    long runs = 1;
    /* CommonMark as it stands, as `--from commonmark` reads it; --github
     * gives the flags of `--from markdown`, qlxconv's reading of a .md file. */
    unsigned parser_flags = 0;
    const char* path = NULL;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-n") == 0 && i + 1 < argc) {
            runs = strtol(argv[++i], NULL, 10);
        } else if (strcmp(argv[i], "--github") == 0) {
            parser_flags = MD_DIALECT_GITHUB;
        } else if (!path && argv[i][0] != '-') {
            path = argv[i];
        } else {
            path = NULL;
            break;
        }
    }
    if (!path || runs < 1) {
        fprintf(stderr, "usage: qlx26t_md_html [-n RUNS] [--github] FILE\n");
        return 2;
    }

    Buffer source = {0};
    if (read_whole(path, &source) != 0) {
        fprintf(stderr, "qlx26t_md_html: cannot read %s\n", path);
        return 1;
    }
    if (source.size > (MD_SIZE)-1) {
        fprintf(stderr, "qlx26t_md_html: %s is too large for md4c's sizes\n", path);
        return 1;
    }
    Buffer html = {0};
    double best = 0;
    for (long run = 0; run < runs; run++) {
        html.size = 0;
        double start = now();
        if (md_html(source.bytes, (MD_SIZE)source.size, append, &html, parser_flags, 0) != 0) {
            fprintf(stderr, "qlx26t_md_html: md_html failed on %s\n", path);
            return 1;
        }
        double took = now() - start;
        if (run == 0 || took < best) best = took;
    }
    printf("%zu bytes of Markdown, %zu bytes of HTML, best of %ld: %.6f s\n", source.size,
           html.size, runs, best);
    free(source.bytes);
    free(html.bytes);
    return 0;
}
