// jemalloc's settings, compiled into a program built with it linked in (cmake/allocator.cmake,
// for comparison with the C library's tuned allocator): jemalloc reads them as it sets itself
// up, before the first allocation, so the program needs no start-time environment. The heap is
// backed by transparent huge pages and freed memory is kept for reuse, as the C library's
// allocator is tuned. One arena holds the heap (the per-thread caches take the worker threads'
// small allocations): with an arena per core each rounds its share up to huge pages, a fifth
// more peak memory at 100,000 students. MALLOC_CONF, when set, still changes any of these.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "narenas:1,thp:always,dirty_decay_ms:-1,muzzy_decay_ms:-1";
}
