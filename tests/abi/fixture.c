/* fixture.c - a small library, built once as a release had it (base) and
 * in variants that each differ from it as a later version might: the ABI
 * check's rule is tried on them. */
typedef struct FixtureRec {
    int count;
#ifdef FIXTURE_GROWN
    int added_field; /* moves every field after it */
#endif
    float scale;
} FixtureRec;

int fixture_count(const FixtureRec *rec) { return rec->count; }

#if defined(FIXTURE_SIGN)
/* The same size and place: abidiff calls it a change, not an incompatible one. */
unsigned fixture_twice(unsigned x) { return 2 * x; }
#elif !defined(FIXTURE_REMOVED)
int fixture_twice(int x) { return 2 * x; }
#endif

#ifdef FIXTURE_ADDED
int fixture_added(int x) { return x + 1; }
#endif
