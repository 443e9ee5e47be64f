#pragma once
// The self-test front end: the reasons a step failed.
#define IDS_BENCH_STATUS_2 794
#define IDS_BENCH_VERSION_REFUSED 790
#define IDS_BENCH_CFT_NO_VALUE 791
#define IDS_BENCH_CFT_BIT_CLEAR 792
#define IDS_BENCH_WRITE_REFUSED 796
#define IDS_BENCH_VERSION_PAIR_1 1129
#define IDS_BENCH_VERSION_PAIR_2 1130
