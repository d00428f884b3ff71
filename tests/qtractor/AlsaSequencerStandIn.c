/* A stand-in for the ALSA sequencer, for running a host whose engine needs one (Qtractor) on a
   machine without sound devices: preloaded, it plays a sequencer with no other clients, no
   subscriptions and no events, so the host's MIDI side opens and stays idle while its audio
   side runs through JACK. Only the calls that reach the sequencer device are replaced; ALSA's
   own helpers for the sequencer's structures work on memory and stay as they are. A test
   instrument only: nothing of it is installed. */
#include <alsa/asoundlib.h>
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

/* A descriptor that never becomes readable, for hosts that wait on the sequencer's input. */
static int quietPipe[2] = { -1, -1 };
static int nextPort = 0;

int snd_seq_open (snd_seq_t** handle, const char* name, int streams, int mode)
{
    (void) name, (void) streams, (void) mode;

    if (quietPipe[0] < 0 && pipe (quietPipe) != 0)
        return -ENOMEM;

    *handle = (snd_seq_t*) malloc (1);
    return *handle != NULL ? 0 : -ENOMEM;
}

int snd_seq_close (snd_seq_t* seq)
{
    free (seq);
    return 0;
}

int snd_seq_poll_descriptors_count (snd_seq_t* seq, short events) { return (void) seq, (void) events, 1; }

int snd_seq_poll_descriptors (snd_seq_t* seq, struct pollfd* descriptors, unsigned int space, short events)
{
    (void) seq;

    if (space < 1)
        return 0;

    descriptors[0].fd = quietPipe[0];
    descriptors[0].events = events;
    descriptors[0].revents = 0;
    return 1;
}

int snd_seq_client_id (snd_seq_t* seq) { return (void) seq, 128; }
int snd_seq_create_simple_port (snd_seq_t* seq, const char* name, unsigned int caps, unsigned int type)
{
    return (void) seq, (void) name, (void) caps, (void) type, nextPort++;
}

/* No events arrive, and none are waiting. */
int snd_seq_event_input (snd_seq_t* seq, snd_seq_event_t** event) { return (void) seq, *event = NULL, -EAGAIN; }
int snd_seq_event_input_pending (snd_seq_t* seq, int fetch) { return (void) seq, (void) fetch, 0; }

/* No other clients, ports or subscribers to be found. */
int snd_seq_get_any_client_info (snd_seq_t* seq, int client, snd_seq_client_info_t* info) { return (void) seq, (void) client, (void) info, -ENOENT; }
int snd_seq_get_any_port_info (snd_seq_t* seq, int client, int port, snd_seq_port_info_t* info)
{
    return (void) seq, (void) client, (void) port, (void) info, -ENOENT;
}
int snd_seq_query_next_client (snd_seq_t* seq, snd_seq_client_info_t* info) { return (void) seq, (void) info, -ENOENT; }
int snd_seq_query_next_port (snd_seq_t* seq, snd_seq_port_info_t* info) { return (void) seq, (void) info, -ENOENT; }
int snd_seq_query_port_subscribers (snd_seq_t* seq, snd_seq_query_subscribe_t* query) { return (void) seq, (void) query, -ENOENT; }

/* Everything else the host asks of the sequencer succeeds and changes nothing. */
int snd_seq_set_client_name (snd_seq_t* seq, const char* name) { return (void) seq, (void) name, 0; }
int snd_seq_alloc_queue (snd_seq_t* seq) { return (void) seq, 0; }
int snd_seq_free_queue (snd_seq_t* seq, int queue) { return (void) seq, (void) queue, 0; }
int snd_seq_delete_simple_port (snd_seq_t* seq, int port) { return (void) seq, (void) port, 0; }
int snd_seq_drain_output (snd_seq_t* seq) { return (void) seq, 0; }
int snd_seq_drop_input (snd_seq_t* seq) { return (void) seq, 0; }
int snd_seq_drop_output (snd_seq_t* seq) { return (void) seq, 0; }
int snd_seq_event_output (snd_seq_t* seq, snd_seq_event_t* event) { return (void) seq, (void) event, 0; }
int snd_seq_event_output_direct (snd_seq_t* seq, snd_seq_event_t* event) { return (void) seq, (void) event, 0; }
int snd_seq_free_event (snd_seq_event_t* event) { return (void) event, 0; }
int snd_seq_get_port_info (snd_seq_t* seq, int port, snd_seq_port_info_t* info) { return (void) seq, (void) port, (void) info, 0; }
int snd_seq_set_port_info (snd_seq_t* seq, int port, snd_seq_port_info_t* info) { return (void) seq, (void) port, (void) info, 0; }
int snd_seq_get_queue_status (snd_seq_t* seq, int queue, snd_seq_queue_status_t* status) { return (void) seq, (void) queue, (void) status, 0; }
int snd_seq_get_queue_tempo (snd_seq_t* seq, int queue, snd_seq_queue_tempo_t* tempo) { return (void) seq, (void) queue, (void) tempo, 0; }
int snd_seq_set_queue_tempo (snd_seq_t* seq, int queue, snd_seq_queue_tempo_t* tempo) { return (void) seq, (void) queue, (void) tempo, 0; }
int snd_seq_set_queue_timer (snd_seq_t* seq, int queue, snd_seq_queue_timer_t* timer) { return (void) seq, (void) queue, (void) timer, 0; }
int snd_seq_control_queue (snd_seq_t* seq, int queue, int type, int value, snd_seq_event_t* event)
{
    return (void) seq, (void) queue, (void) type, (void) value, (void) event, 0;
}
int snd_seq_remove_events (snd_seq_t* seq, snd_seq_remove_events_t* which) { return (void) seq, (void) which, 0; }
int snd_seq_subscribe_port (snd_seq_t* seq, snd_seq_port_subscribe_t* subscription) { return (void) seq, (void) subscription, 0; }
int snd_seq_unsubscribe_port (snd_seq_t* seq, snd_seq_port_subscribe_t* subscription) { return (void) seq, (void) subscription, 0; }
