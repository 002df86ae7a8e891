#pragma once

// What the standalone program's tests run it with: a JACK server of their own (jackd with the
// dummy backend under a unique server name, so that parallel runs never meet), child processes
// with time limits, and a small JACK probe that plays MIDI into q7r and records what comes back.

#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace jacktest
{
	using Clock = std::chrono::steady_clock;
	using namespace std::chrono_literals;

	// libjack's own complaints (while the server starts, for instance) stay out of the test output.
	inline void quietJack()
	{
		jack_set_error_function([](const char*) {});
		jack_set_info_function([](const char*) {});
	}

	inline bool onPath(const char* program)
	{
		const char* path = std::getenv("PATH");
		std::stringstream dirs(path ? path : "/usr/bin:/bin");
		for (std::string dir; std::getline(dirs, dir, ':');)
			if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
				return true;
		return false;
	}

	inline std::string readText(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		std::stringstream s;
		s << in.rdbuf();
		return s.str();
	}

	inline std::vector<uint8_t> readBytes(const std::string& path)
	{
		const std::string text = readText(path);
		return std::vector<uint8_t>(text.begin(), text.end());
	}

	inline size_t lineCount(const std::string& text)
	{
		size_t n = 0;
		for (const char c : text)
			n += c == '\n';
		return n;
	}

	// A fresh folder under the build's temporary space, removed with its files at the end.
	class TempFolder
	{
	public:
		TempFolder()
		{
			std::string pattern =
				(std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) + "/q7r-standalone-XXXXXX";
			m_path = mkdtemp(&pattern[0]) ? pattern : std::string();
		}
		~TempFolder()
		{
			if (!m_path.empty())
				std::system(("rm -rf '" + m_path + "'").c_str());
		}
		const std::string& path() const { return m_path; }

	private:
		std::string m_path;
	};

	// A child process with its standard output and error in files, and this process's environment
	// with the NAME=VALUE entries of `environment` added; ended (SIGTERM, then SIGKILL after a grace
	// time) when the object goes.
	class ChildProcess
	{
	public:
		ChildProcess(const std::vector<std::string>& args, const std::string& outputs, const std::vector<std::string>& environment = {})
			: m_stdout(outputs + ".out")
			, m_stderr(outputs + ".err")
		{
			std::vector<char*> argv;
			for (const std::string& a : args)
				argv.push_back(const_cast<char*>(a.c_str()));
			argv.push_back(nullptr);
			std::vector<char*> env;
			for (char** e = environ; *e; ++e)
			{
				const char* equals = std::strchr(*e, '=');
				const size_t name = equals ? size_t(equals - *e) + 1 : std::strlen(*e);
				bool replaced = false;
				for (const std::string& added : environment)
					replaced = replaced || added.compare(0, name, *e, name) == 0;
				if (!replaced)
					env.push_back(*e);
			}
			for (const std::string& added : environment)
				env.push_back(const_cast<char*>(added.c_str()));
			env.push_back(nullptr);
			posix_spawn_file_actions_t files;
			posix_spawn_file_actions_init(&files);
			posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
			posix_spawn_file_actions_addopen(&files, 1, m_stdout.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
			posix_spawn_file_actions_addopen(&files, 2, m_stderr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
			if (posix_spawn(&m_pid, argv[0], &files, nullptr, argv.data(), env.data()) != 0)
				m_pid = -1;
			posix_spawn_file_actions_destroy(&files);
		}
		~ChildProcess() { stop(SIGTERM, 5s); }
		ChildProcess(const ChildProcess&) = delete;
		ChildProcess& operator=(const ChildProcess&) = delete;

		bool started() const { return m_pid > 0; }
		bool running()
		{
			poll();
			return m_pid > 0 && !m_exited;
		}

		// Waits up to `limit` for the process to end by itself; its exit status, or -1 when it is
		// still running (then it is left running), -2 when it died of a signal.
		int wait(std::chrono::milliseconds limit)
		{
			const auto end = Clock::now() + limit;
			while (running() && Clock::now() < end)
				std::this_thread::sleep_for(10ms);
			return exitStatus();
		}

		// Sends `signal` and waits up to `grace` for the end; kills it after that.
		int stop(int signal, std::chrono::milliseconds grace)
		{
			if (!running())
				return exitStatus();
			kill(m_pid, signal);
			if (wait(grace) == -1)
			{
				kill(m_pid, SIGKILL);
				wait(5s);
				m_killed = true;
			}
			return exitStatus();
		}

		void signal(int s)
		{
			if (running())
				kill(m_pid, s);
		}

		bool killed() const { return m_killed; }
		std::string out() const { return readText(m_stdout); }
		std::string err() const { return readText(m_stderr); }

	private:
		void poll()
		{
			if (m_pid <= 0 || m_exited)
				return;
			int status = 0;
			if (waitpid(m_pid, &status, WNOHANG) == m_pid)
			{
				m_exited = true;
				m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
			}
		}
		int exitStatus() const { return m_exited ? m_status : -1; }

		std::string m_stdout, m_stderr;
		pid_t m_pid = -1;
		bool m_exited = false;
		bool m_killed = false;
		int m_status = -1;
	};

	// What q7r runs with in a test: its log file in `folder` (FOLDER/q7r/q7r.log), not the user's,
	// and the `more` NAME=VALUE entries.
	inline std::vector<std::string> q7rEnvironment(const std::string& folder, std::vector<std::string> more = {})
	{
		more.push_back("XDG_STATE_HOME=" + folder);
		return more;
	}

	// jackd with the dummy backend (44,100 Hz, 256 frames) under a server name no other run uses;
	// this process and its children talk to it through JACK_DEFAULT_SERVER.
	class JackServer
	{
	public:
		static constexpr unsigned Rate = 44100;
		static constexpr unsigned Period = 256;

		enum class Cycles
		{
			// each cycle waits for every client's (up to 5 s): what tests that count MIDI need
			WaitForEveryClient,
			// each cycle starts on time, whether the clients have finished the last one or not
			KeepTime
		};

		explicit JackServer(const std::string& outputs, Cycles cycles = Cycles::WaitForEveryClient)
		{
			quietJack();
			static int s_count = 0;
			m_name = "q7r-test-" + std::to_string(getpid()) + "-" + std::to_string(++s_count);
			setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
			// no real-time scheduling: test machines rarely grant it, and the dummy backend
			// keeps time without it; on a busy machine a cycle may come late, so a client is
			// given 5 s (not 0.5) before the server gives up on it. Where MIDI is counted the
			// server waits for every client's cycle before it starts the next (--sync):
			// otherwise the next cycle overtakes a late client, which then reads a port's MIDI
			// twice or never (messages counted twice, or lost)
			std::vector<std::string> args{jackdPath(), "--no-realtime", "-t", "5000"};
			if (cycles == Cycles::WaitForEveryClient)
				args.push_back("--sync");
			for (const std::string& a : {std::string("-d"), std::string("dummy"), std::string("-r"), std::to_string(Rate),
					 std::string("-p"), std::to_string(Period)})
				args.push_back(a);
			m_process = std::make_unique<ChildProcess>(args, outputs);
			const auto end = Clock::now() + 15s;
			while (Clock::now() < end && m_process->running())
			{
				jack_status_t status{};
				if (jack_client_t* c = jack_client_open("q7r-test-ready", JackNoStartServer, &status))
				{
					jack_client_close(c);
					m_ready = true;
					return;
				}
				std::this_thread::sleep_for(50ms);
			}
		}
		~JackServer()
		{
			if (m_process)
				m_process->stop(SIGTERM, 10s);
		}

		bool ready() const { return m_ready; }
		const std::string& name() const { return m_name; }
		std::string log() const { return m_process ? m_process->err() + m_process->out() : std::string(); }

		static std::string jackdPath()
		{
			for (const char* p : {"/usr/bin/jackd", "/usr/local/bin/jackd"})
				if (access(p, X_OK) == 0)
					return p;
			return onPath("jackd") ? "jackd" : std::string();
		}

	private:
		std::string m_name;
		std::unique_ptr<ChildProcess> m_process;
		bool m_ready = false;
	};

	// Two JACK clients that play MIDI into q7r and record what comes back: `NAME-send` with a MIDI
	// output, `NAME` with a MIDI input and two audio inputs. Two, not one: a client that both feeds
	// q7r and listens to it closes a loop, which JACK runs with the listener first, on what q7r wrote
	// in the cycle before, so that a late cycle of either makes it read a reply twice or miss it. In
	// a chain (sender, q7r, listener) each one runs after the one before it. The test thread queues messages (sent at the next cycle's first frame, in order) and reads
	// what arrived: messages whole, and the left and right inputs as samples.
	class ProbeClient
	{
	public:
		explicit ProbeClient(const std::string& name)
			: m_toSend(jack_ringbuffer_create(1 << 16))
			, m_received(jack_ringbuffer_create(1 << 18))
			, m_audio(jack_ringbuffer_create(sizeof(float) * 2 * JackServer::Rate * 8))
		{
			jack_status_t status{};
			m_sender = jack_client_open((name + "-send").c_str(), JackNoStartServer, &status);
			m_client = jack_client_open(name.c_str(), JackNoStartServer, &status);
			if (!m_sender || !m_client)
				return;
			m_midiOut = jack_port_register(m_sender, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
			m_midiIn = jack_port_register(m_client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
			m_left = jack_port_register(m_client, "in_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
			m_right = jack_port_register(m_client, "in_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
			jack_set_process_callback(m_sender, processSend, this);
			jack_set_process_callback(m_client, processReceive, this);
			m_active = jack_activate(m_sender) == 0 && jack_activate(m_client) == 0;
		}
		~ProbeClient()
		{
			for (jack_client_t* c : {m_client, m_sender})
			{
				if (c)
				{
					jack_deactivate(c);
					jack_client_close(c);
				}
			}
			jack_ringbuffer_free(m_toSend);
			jack_ringbuffer_free(m_received);
			jack_ringbuffer_free(m_audio);
		}

		bool active() const { return m_sender && m_client && m_active; }
		jack_client_t* client() const { return m_client; }

		// Waits up to `limit` for `port` (CLIENT:PORT) to exist.
		bool waitForPort(const std::string& port, std::chrono::milliseconds limit)
		{
			const auto end = Clock::now() + limit;
			while (Clock::now() < end)
			{
				if (jack_port_by_name(m_client, port.c_str()))
					return true;
				std::this_thread::sleep_for(20ms);
			}
			return false;
		}

		// Our MIDI output to its MIDI input, its MIDI output and audio outputs to our inputs; a
		// client that is not active yet is waited for, up to `limit`.
		bool connectTo(const std::string& client, std::chrono::milliseconds limit = 20s)
		{
			const std::string me = jack_get_client_name(m_client);
			const std::string sender = jack_get_client_name(m_sender);
			const std::pair<std::string, std::string> links[] = {{sender + ":midi_out", client + ":midi_in"},
				{client + ":midi_out", me + ":midi_in"}, {client + ":out_left", me + ":in_left"},
				{client + ":out_right", me + ":in_right"}};
			const auto end = Clock::now() + limit;
			for (const auto& link : links)
			{
				for (;;)
				{
					const int result = jack_connect(m_client, link.first.c_str(), link.second.c_str());
					if (result == 0 || result == EEXIST)
						break;
					if (Clock::now() >= end)
						return false;
					std::this_thread::sleep_for(20ms);
				}
			}
			return true;
		}

		bool send(const std::vector<uint8_t>& message)
		{
			const uint32_t size = static_cast<uint32_t>(message.size());
			if (jack_ringbuffer_write_space(m_toSend) < sizeof(size) + size)
				return false;
			jack_ringbuffer_write(m_toSend, reinterpret_cast<const char*>(&size), sizeof(size));
			jack_ringbuffer_write(m_toSend, reinterpret_cast<const char*>(message.data()), size);
			return true;
		}

		// The next message that arrived and for which `wanted` is true (the others are passed
		// over), waiting up to `limit`; empty when none came.
		template <typename Wanted> std::vector<uint8_t> receive(Wanted&& wanted, std::chrono::milliseconds limit)
		{
			const auto end = Clock::now() + limit;
			for (;;)
			{
				uint32_t size = 0;
				if (jack_ringbuffer_read_space(m_received) >= sizeof(size))
				{
					jack_ringbuffer_peek(m_received, reinterpret_cast<char*>(&size), sizeof(size));
					if (jack_ringbuffer_read_space(m_received) >= sizeof(size) + size)
					{
						std::vector<uint8_t> message(size);
						jack_ringbuffer_read_advance(m_received, sizeof(size));
						jack_ringbuffer_read(m_received, reinterpret_cast<char*>(message.data()), size);
						if (wanted(message))
							return message;
						continue;
					}
				}
				if (Clock::now() >= end)
					return {};
				std::this_thread::sleep_for(5ms);
			}
		}

		// Sends `request` and waits up to `limit` for an answer `wanted` accepts (the others are
		// passed over). Without an answer within 50 cycles the request goes again: a connection
		// just made may not carry the first one yet. Answers to the repeats are taken off as well,
		// so that they never pass for the answer to a later request.
		template <typename Wanted>
		std::vector<uint8_t> ask(const std::vector<uint8_t>& request, Wanted&& wanted, std::chrono::milliseconds limit = 30s)
		{
			const auto end = Clock::now() + limit;
			std::vector<uint8_t> answer;
			unsigned sent = 0;
			while (answer.empty() && Clock::now() < end)
			{
				sent += send(request);
				const unsigned again = cycles() + 50;
				while (answer.empty() && cycles() < again && Clock::now() < end)
					answer = receive(wanted, 5ms);
			}
			if (sent > 1)
			{
				waitCycles(8, end - Clock::now() + 10s);
				while (!receive(wanted, 0ms).empty())
				{
				}
			}
			return answer;
		}

		// Waits until `count` more cycles have run, up to `limit`.
		bool waitCycles(unsigned count, Clock::duration limit)
		{
			const unsigned until = cycles() + count;
			const auto end = Clock::now() + limit;
			while (cycles() < until && Clock::now() < end)
				std::this_thread::sleep_for(2ms);
			return cycles() >= until;
		}

		// Records blocks of `frames` frames until one has an RMS level (left) that `wanted`
		// accepts, up to `limit`; that block is in `left` and `right`.
		template <typename Wanted>
		bool recordUntil(
			size_t frames, Wanted&& wanted, std::vector<float>& left, std::vector<float>& right, std::chrono::milliseconds limit)
		{
			const auto end = Clock::now() + limit;
			while (Clock::now() < end)
			{
				const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
				if (!record(frames, left, right, rest))
					return false;
				double sum = 0.0;
				for (const float v : left)
					sum += double(v) * v;
				if (wanted(std::sqrt(sum / double(frames))))
					return true;
			}
			return false;
		}

		// Forgets the audio recorded so far.
		void clearAudio() { jack_ringbuffer_read_advance(m_audio, jack_ringbuffer_read_space(m_audio)); }

		// Waits for `frames` more frames of audio and returns them (left and right).
		bool record(size_t frames, std::vector<float>& left, std::vector<float>& right, std::chrono::milliseconds limit)
		{
			left.clear();
			right.clear();
			const auto end = Clock::now() + limit;
			while (left.size() < frames && Clock::now() < end)
			{
				float frame[2];
				while (left.size() < frames && jack_ringbuffer_read_space(m_audio) >= sizeof(frame))
				{
					jack_ringbuffer_read(m_audio, reinterpret_cast<char*>(frame), sizeof(frame));
					left.push_back(frame[0]);
					right.push_back(frame[1]);
				}
				std::this_thread::sleep_for(5ms);
			}
			return left.size() == frames;
		}

		unsigned cycles() const { return m_cycles.load(); }

	private:
		static int processSend(jack_nframes_t frames, void* arg)
		{
			auto* self = static_cast<ProbeClient*>(arg);
			void* out = jack_port_get_buffer(self->m_midiOut, frames);
			jack_midi_clear_buffer(out);
			uint32_t size = 0;
			uint8_t bytes[4096];
			while (jack_ringbuffer_read_space(self->m_toSend) >= sizeof(size))
			{
				jack_ringbuffer_peek(self->m_toSend, reinterpret_cast<char*>(&size), sizeof(size));
				// a message still being written, or one the buffer has no room for, waits
				if (jack_ringbuffer_read_space(self->m_toSend) < sizeof(size) + size || size > sizeof(bytes) ||
					jack_midi_max_event_size(out) < size)
					break;
				jack_ringbuffer_read_advance(self->m_toSend, sizeof(size));
				jack_ringbuffer_read(self->m_toSend, reinterpret_cast<char*>(bytes), size);
				jack_midi_event_write(out, 0, bytes, size);
			}
			return 0;
		}

		static int processReceive(jack_nframes_t frames, void* arg)
		{
			auto* self = static_cast<ProbeClient*>(arg);
			void* in = jack_port_get_buffer(self->m_midiIn, frames);
			const uint32_t count = jack_midi_get_event_count(in);
			for (uint32_t i = 0; i < count; ++i)
			{
				jack_midi_event_t e;
				if (jack_midi_event_get(&e, in, i) != 0)
					continue;
				const uint32_t n = static_cast<uint32_t>(e.size);
				if (jack_ringbuffer_write_space(self->m_received) < sizeof(n) + n)
					break;
				jack_ringbuffer_write(self->m_received, reinterpret_cast<const char*>(&n), sizeof(n));
				jack_ringbuffer_write(self->m_received, reinterpret_cast<const char*>(e.buffer), n);
			}

			const auto* left = static_cast<const float*>(jack_port_get_buffer(self->m_left, frames));
			const auto* right = static_cast<const float*>(jack_port_get_buffer(self->m_right, frames));
			for (jack_nframes_t i = 0; i < frames && jack_ringbuffer_write_space(self->m_audio) >= 2 * sizeof(float); ++i)
			{
				const float frame[2] = {left[i], right[i]};
				jack_ringbuffer_write(self->m_audio, reinterpret_cast<const char*>(frame), sizeof(frame));
			}
			self->m_cycles.fetch_add(1);
			return 0;
		}

		jack_client_t* m_sender = nullptr;
		jack_client_t* m_client = nullptr;
		jack_port_t* m_midiOut = nullptr;
		jack_port_t* m_midiIn = nullptr;
		jack_port_t* m_left = nullptr;
		jack_port_t* m_right = nullptr;
		bool m_active = false;
		jack_ringbuffer_t* m_toSend;
		jack_ringbuffer_t* m_received;
		jack_ringbuffer_t* m_audio;
		std::atomic<unsigned> m_cycles{0};
	};
}
