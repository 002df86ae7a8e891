/* fakeseq.c: a stand-in for the ALSA sequencer on machines without /dev/snd/seq, loaded with
 * LD_PRELOAD before libasound. Every call that needs a sequencer handle succeeds against a dummy
 * one: the client has a number, ports and a queue are created, events sent are dropped, none ever
 * arrives, and no other client exists. The queue's tick time runs with the wall clock at the tempo
 * and resolution set on it, as a real queue's does, so a host that compares it with its audio
 * position sees no drift; with FAKESEQ_FROZEN set it stands still. The record accessors
 * (..._sizeof, ..._get_..., ..._set_... on info records) stay libasound's own. Built by the host
 * checks with `cc -shared -fPIC -o fakeseq.so fakeseq.c -ldl`; FAKESEQ_VERBOSE=1 reports the open.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define SEQ_EVENT_START 30
#define SEQ_EVENT_CONTINUE 31
#define SEQ_EVENT_STOP 32
#define SEQ_EVENT_SETPOS_TICK 33

struct pollfd_
{
	int fd;
	short events;
	short revents;
};

static struct
{
	int dummy;
} g_seq;
static int g_pipe[2] = {-1, -1};
static int g_nextPort;
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
/* the queue: running, its tick at the last start or position, and when that was */
static int g_running;
static double g_baseTick;
static double g_baseTime;
static unsigned g_tempo = 500000; /* microseconds per quarter note */
static int g_ppq = 96;
static unsigned g_skew = 0x10000, g_skewBase = 0x10000;

static void say(const char* what)
{
	if (getenv("FAKESEQ_VERBOSE"))
		fprintf(stderr, "fakeseq: %s\n", what);
}

static double now(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec + ts.tv_nsec * 1e-9;
}

static double tickNow(void)
{
	if (!g_running || getenv("FAKESEQ_FROZEN"))
		return g_baseTick;
	const double quarters = (now() - g_baseTime) * 1e6 / g_tempo * ((double)g_skew / g_skewBase);
	return g_baseTick + quarters * g_ppq;
}

int snd_seq_open(void** handle, const char* name, int streams, int mode)
{
	(void)name;
	(void)streams;
	(void)mode;
	if (g_pipe[0] < 0 && pipe(g_pipe) != 0)
		return -errno;
	*handle = &g_seq;
	say("open");
	return 0;
}

int snd_seq_close(void* h)
{
	(void)h;
	return 0;
}
int snd_seq_client_id(void* h)
{
	(void)h;
	return 128;
}
int snd_seq_set_client_name(void* h, const char* name)
{
	(void)h;
	(void)name;
	return 0;
}

int snd_seq_create_simple_port(void* h, const char* name, unsigned caps, unsigned type)
{
	(void)h;
	(void)name;
	(void)caps;
	(void)type;
	pthread_mutex_lock(&g_lock);
	const int port = g_nextPort++;
	pthread_mutex_unlock(&g_lock);
	return port;
}

int snd_seq_delete_simple_port(void* h, int port)
{
	(void)h;
	(void)port;
	return 0;
}

/* other clients and ports: there are none */
int snd_seq_query_next_client(void* h, void* info)
{
	(void)h;
	(void)info;
	return -ENOENT;
}
int snd_seq_query_next_port(void* h, void* info)
{
	(void)h;
	(void)info;
	return -ENOENT;
}
int snd_seq_get_any_client_info(void* h, int client, void* info)
{
	(void)h;
	(void)client;
	(void)info;
	return -ENOENT;
}
int snd_seq_get_any_port_info(void* h, int client, int port, void* info)
{
	(void)h;
	(void)client;
	(void)port;
	(void)info;
	return -ENOENT;
}
int snd_seq_get_port_info(void* h, int port, void* info)
{
	(void)h;
	(void)port;
	(void)info;
	return 0;
}
int snd_seq_set_port_info(void* h, int port, void* info)
{
	(void)h;
	(void)port;
	(void)info;
	return 0;
}
int snd_seq_query_port_subscribers(void* h, void* subs)
{
	(void)h;
	(void)subs;
	return -ENOENT;
}
int snd_seq_subscribe_port(void* h, void* sub)
{
	(void)h;
	(void)sub;
	return 0;
}
int snd_seq_unsubscribe_port(void* h, void* sub)
{
	(void)h;
	(void)sub;
	return 0;
}

/* events: sent ones are dropped, none arrives; the input's descriptor never becomes readable */
int snd_seq_event_output(void* h, void* ev)
{
	(void)h;
	(void)ev;
	return 0;
}
int snd_seq_event_output_direct(void* h, void* ev)
{
	(void)h;
	(void)ev;
	return 0;
}
int snd_seq_drain_output(void* h)
{
	(void)h;
	return 0;
}
int snd_seq_drop_output(void* h)
{
	(void)h;
	return 0;
}
int snd_seq_drop_input(void* h)
{
	(void)h;
	return 0;
}
int snd_seq_remove_events(void* h, void* rm)
{
	(void)h;
	(void)rm;
	return 0;
}
int snd_seq_event_input(void* h, void** ev)
{
	(void)h;
	*ev = NULL;
	return -EAGAIN;
}
int snd_seq_event_input_pending(void* h, int fetch)
{
	(void)h;
	(void)fetch;
	return 0;
}
int snd_seq_free_event(void* ev)
{
	(void)ev;
	return 0;
}
int snd_seq_poll_descriptors_count(void* h, short events)
{
	(void)h;
	(void)events;
	return 1;
}

int snd_seq_poll_descriptors(void* h, struct pollfd_* pfds, unsigned space, short events)
{
	(void)h;
	if (space < 1)
		return 0;
	pfds[0].fd = g_pipe[0];
	pfds[0].events = events;
	pfds[0].revents = 0;
	return 1;
}

/* the queue */
int snd_seq_alloc_queue(void* h)
{
	(void)h;
	return 0;
}
int snd_seq_free_queue(void* h, int q)
{
	(void)h;
	(void)q;
	return 0;
}
int snd_seq_set_queue_timer(void* h, int q, void* timer)
{
	(void)h;
	(void)q;
	(void)timer;
	return 0;
}

int snd_seq_set_queue_tempo(void* h, int q, void* tempo)
{
	(void)h;
	(void)q;
	unsigned (*getTempo)(const void*) = (unsigned (*)(const void*))dlsym(RTLD_NEXT, "snd_seq_queue_tempo_get_tempo");
	int (*getPpq)(const void*) = (int (*)(const void*))dlsym(RTLD_NEXT, "snd_seq_queue_tempo_get_ppq");
	unsigned (*getSkew)(const void*) = (unsigned (*)(const void*))dlsym(RTLD_NEXT, "snd_seq_queue_tempo_get_skew");
	unsigned (*getSkewBase)(const void*) = (unsigned (*)(const void*))dlsym(RTLD_NEXT, "snd_seq_queue_tempo_get_skew_base");
	if (!getTempo || !getPpq || !getSkew || !getSkewBase)
		return -ENOSYS;
	pthread_mutex_lock(&g_lock);
	g_baseTick = tickNow();
	g_baseTime = now();
	if (getTempo(tempo))
		g_tempo = getTempo(tempo);
	if (getPpq(tempo) > 0)
		g_ppq = getPpq(tempo);
	if (getSkewBase(tempo))
	{
		g_skew = getSkew(tempo) ? getSkew(tempo) : getSkewBase(tempo);
		g_skewBase = getSkewBase(tempo);
	}
	pthread_mutex_unlock(&g_lock);
	return 0;
}

int snd_seq_get_queue_tempo(void* h, int q, void* tempo)
{
	(void)h;
	(void)q;
	void (*setTempo)(void*, unsigned) = (void (*)(void*, unsigned))dlsym(RTLD_NEXT, "snd_seq_queue_tempo_set_tempo");
	void (*setPpq)(void*, int) = (void (*)(void*, int))dlsym(RTLD_NEXT, "snd_seq_queue_tempo_set_ppq");
	void (*setSkew)(void*, unsigned) = (void (*)(void*, unsigned))dlsym(RTLD_NEXT, "snd_seq_queue_tempo_set_skew");
	void (*setSkewBase)(void*, unsigned) = (void (*)(void*, unsigned))dlsym(RTLD_NEXT, "snd_seq_queue_tempo_set_skew_base");
	if (!setTempo || !setPpq || !setSkew || !setSkewBase)
		return -ENOSYS;
	pthread_mutex_lock(&g_lock);
	setTempo(tempo, g_tempo);
	setPpq(tempo, g_ppq);
	setSkew(tempo, g_skew);
	setSkewBase(tempo, g_skewBase);
	pthread_mutex_unlock(&g_lock);
	return 0;
}

/* The status record is libasound's; its tick time is answered here (see below). */
int snd_seq_get_queue_status(void* h, int q, void* status)
{
	(void)h;
	(void)q;
	(void)status;
	return 0;
}

unsigned snd_seq_queue_status_get_tick_time(const void* status)
{
	(void)status;
	pthread_mutex_lock(&g_lock);
	const double tick = tickNow();
	pthread_mutex_unlock(&g_lock);
	return (unsigned)tick;
}

int snd_seq_control_queue(void* h, int q, int type, int value, void* ev)
{
	(void)h;
	(void)q;
	(void)ev;
	pthread_mutex_lock(&g_lock);
	switch (type)
	{
	case SEQ_EVENT_START:
		g_baseTick = 0;
		g_baseTime = now();
		g_running = 1;
		break;
	case SEQ_EVENT_CONTINUE:
		g_baseTime = now();
		g_running = 1;
		break;
	case SEQ_EVENT_STOP:
		g_baseTick = tickNow();
		g_running = 0;
		break;
	case SEQ_EVENT_SETPOS_TICK:
		g_baseTick = (unsigned)value;
		g_baseTime = now();
		break;
	default: break;
	}
	pthread_mutex_unlock(&g_lock);
	return 0;
}
