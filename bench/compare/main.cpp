// SPDX-License-Identifier: Zlib
// Side-by-side comparison of our mixing, decoding and registry costs with a peer library and
// with the bare dependency calls underneath. Prints tables; exits non-zero when our mix does
// not equal the floor's sample for sample or a contender renders silence.
#include "CodecCompare.h"
#include "DeviceLatency.h"
#include "DumbFloor.h"
#include "MixControlCompare.h"
#include "OurMixer.h"
#include "PeerMixer.h"
#include "RealTimeCompare.h"
#include "RegistryCompare.h"
#include "Workload.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

struct Options
{
	double seconds = 60.0;
	int blockFrames = 256;
	// Filters for profiling one workload; 0 means every value.
	int channels = 0;
	int rate = 0;
	int voices = 0;
	std::string sources; // "shared" or "distinct": only the mixing rows whose voices play such sources
	bool mixingOnly = false;
	bool registryOnly = false;
	bool latencyOnly = false;
	bool realtimeOnly = false;
	bool mixControlOnly = false;
	std::string only; // "ours", "peer" or "floor": run just that contender (for profiling)
};

void usage(const char* program)
{
	std::printf("usage: %s [--seconds S] [--block FRAMES] [--channels 1|2] [--rate HZ] [--voices N]\n"
	            "          [--mixing-only] [--registry-only] [--latency-only] [--realtime-only]\n"
	            "          [--mix-control-only] [--sources shared|distinct] [--only ours|peer|floor]\n"
	            "  --seconds S      audio rendered per mixing workload (default 60)\n"
	            "  --block FRAMES   frames per render call (default 256, the output driver's block)\n"
	            "  --channels, --rate, --voices  run only the mixing rows with that value\n"
	            "  --sources shared|distinct  run only the mixing rows whose voices share one source, or\n"
	            "                   play 64 distinct ones\n"
	            "  --mixing-only    skip mix control, decoding, registry, latency and real time\n"
	            "  --registry-only  run the registry rows alone\n"
	            "  --latency-only   run the latency and under-run rows alone (full size at --seconds >= 10)\n"
	            "  --realtime-only  run the real-time rows beside the peer alone, on the clocked test PCM\n"
	            "                   (full size at --seconds >= 10: 30 s of under-runs, 20 s idle)\n"
	            "  --mix-control-only  run the rows of what each mix-control extension costs per voice\n"
	            "  --only ours|peer|floor  render the mixing rows with that contender alone\n",
	            program);
}

bool parseOptions(int argc, char** argv, Options& options)
{
	for (int i = 1; i < argc; ++i)
	{
		const std::string a = argv[i];
		if (a == "--seconds" && i + 1 < argc)
			options.seconds = std::atof(argv[++i]);
		else if (a == "--block" && i + 1 < argc)
			options.blockFrames = std::atoi(argv[++i]);
		else if (a == "--channels" && i + 1 < argc)
			options.channels = std::atoi(argv[++i]);
		else if (a == "--rate" && i + 1 < argc)
			options.rate = std::atoi(argv[++i]);
		else if (a == "--voices" && i + 1 < argc)
			options.voices = std::atoi(argv[++i]);
		else if (a == "--sources" && i + 1 < argc)
			options.sources = argv[++i];
		else if (a == "--only" && i + 1 < argc)
			options.only = argv[++i];
		else if (a == "--mixing-only")
			options.mixingOnly = true;
		else if (a == "--registry-only")
			options.registryOnly = true;
		else if (a == "--latency-only")
			options.latencyOnly = true;
		else if (a == "--realtime-only")
			options.realtimeOnly = true;
		else if (a == "--mix-control-only")
			options.mixControlOnly = true;
		else
			return false;
	}
	return options.seconds > 0.0 && options.blockFrames > 0 && options.blockFrames <= 65536 &&
	       (options.sources.empty() || options.sources == "shared" || options.sources == "distinct");
}

std::string cell(double v, const char* format = "%.2f")
{
	char text[32];
	std::snprintf(text, sizeof(text), format, v);
	return text;
}

// Rounds each mixing workload is split into.
const int ROUNDS = 3;

// Keeps the first round's result (digest included) and the fastest round's time.
void keepFaster(bench::MixResult& best, const bench::MixResult& next, int round)
{
	if (round == 0)
	{
		best = next;
		return;
	}
	if (!next.ok)
	{
		best.ok = false;
		best.message = next.message;
	}
	else if (best.ok && next.cpuNs < best.cpuNs)
		best.cpuNs = next.cpuNs;
}

// Runs every mixing workload; returns false when a check failed.
bool runMixing(const Options& options)
{
	const bench::SourcePcm mono = bench::makeSourcePcm(1);
	const bench::SourcePcm stereo = bench::makeSourcePcm(2);
	// The distinct sources: one of its own for each of 64 voices, 11 MB of mono and 22 MB of
	// stereo data in all, more than the caches hold.
	const int distinctCount = 64;
	std::vector<bench::SourcePcm> distinctMono, distinctStereo;
	for (int v = 0; v < distinctCount; ++v)
	{
		distinctMono.push_back(bench::makeSourcePcm(1, v));
		distinctStereo.push_back(bench::makeSourcePcm(2, v));
	}
	// Voices at full volume, then 64 voices at half and at no volume, 64 voices whose volume
	// changes at every block (between 0.5 and 0.3), 64 voices at 0.5 that are stopped and
	// started anew at every block, and 64 voices that each play a source of their own, at
	// full volume and at half.
	const struct
	{
		int voices;
		float volume;
		float alternateVolume;
		bool restart;
		bool distinct;
	} voiceRows[] = {
	    {1, 1.0f, -1.0f, false, false},   {16, 1.0f, -1.0f, false, false},   {64, 1.0f, -1.0f, false, false},
	    {256, 1.0f, -1.0f, false, false}, {1024, 1.0f, -1.0f, false, false}, {64, 0.5f, -1.0f, false, false},
	    {64, 0.0f, -1.0f, false, false},  {64, 0.5f, 0.3f, false, false},    {64, 0.5f, -1.0f, true, false},
	    {64, 1.0f, -1.0f, false, true},   {64, 0.5f, -1.0f, false, true}};
	const int outputRates[] = {44100, 48000};
	// The peer renders in our block size and in its own default update size, and our cost is
	// put against the faster of the two.
	const int peerDefaultBlock = 1024;
	bool allGood = true;
	std::string oursMessage;

	std::printf("Mixing: CPU ns per output frame per voice; %.3g s of 16-bit stereo output per contender and "
	            "row in %d rounds, fastest round shown; blocks of %d frames\n",
	            options.seconds, ROUNDS, options.blockFrames);
	std::printf("peer resampler: %s; ours and floor: DUMB cubic\n\n", bench::peerResamplerName().c_str());
	std::printf("| source | out Hz | voices | volume | ours | peer %d | peer %d | ours/peer | DUMB floor | "
	            "ours/floor | "
	            "ours = floor |\n",
	            options.blockFrames, peerDefaultBlock);
	std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|:---:|\n");
	for (const bench::SourcePcm* source : {&mono, &stereo})
	{
		for (int rate : outputRates)
		{
			for (const auto& row : voiceRows)
			{
				const int voices = row.voices;
				if ((options.channels && options.channels != source->channels) ||
				    (options.rate && options.rate != rate) || (options.voices && options.voices != voices) ||
				    (!options.sources.empty() && (options.sources == "distinct") != row.distinct))
					continue;
				bench::MixWorkload w;
				w.voices = voices;
				w.volume = row.volume;
				w.alternateVolume = row.alternateVolume;
				w.restartEveryBlock = row.restart;
				w.outputRate = rate;
				w.blockFrames = options.blockFrames;
				w.frames = (long long)(options.seconds * rate);
				w.source = source;
				if (row.distinct)
					w.sources = source->channels == 1 ? &distinctMono : &distinctStereo;
				// A second of output (or the whole run, when shorter) before the clock starts:
				// it warms caches and is what the outputs are compared on.
				const long long warm = w.frames < rate ? w.frames : rate;

				auto wanted = [&](const char* name) { return options.only.empty() || options.only == name; };
				bench::MixResult ours, peer, peerDefault, floor;
				ours.message = peer.message = peerDefault.message = floor.message = "not run";
				// The audio is rendered in rounds that take turns between the contenders, and
				// each one's fastest round counts: a burst of load from elsewhere on the machine
				// then spoils one round of one contender, not the row.
				bench::MixWorkload round = w;
				round.frames = w.frames / ROUNDS > 0 ? w.frames / ROUNDS : 1;
				bench::MixWorkload peerRound = round;
				peerRound.blockFrames = peerDefaultBlock;
				for (int r = 0; r < ROUNDS; ++r)
				{
					// The first round's untimed start is what the outputs are compared on.
					const long long warmFrames = r == 0 ? warm : 0;
					if (wanted("ours"))
						keepFaster(ours, bench::renderOurs(round, warmFrames), r);
					if (wanted("peer"))
					{
						keepFaster(peer, bench::renderPeer(round, warmFrames), r);
						keepFaster(peerDefault, bench::renderPeer(peerRound, warmFrames), r);
					}
					if (wanted("floor"))
						keepFaster(floor, bench::renderDumbFloor(round, warmFrames), r);
				}
				w.frames = round.frames;

				if (!ours.ok && oursMessage.empty() && wanted("ours"))
					oursMessage = ours.message;
				std::string same = "-";
				if (ours.ok && floor.ok)
				{
					same = ours.digest == floor.digest ? "yes" : "NO";
					if (ours.digest != floor.digest)
						allGood = false;
				}
				// Voices at volume 0 must render silence, all others must not.
				for (const bench::MixResult* r : {&ours, &peer, &peerDefault, &floor})
				{
					if (r->ok && (r->nonZero == 0) != (w.volume == 0.0f))
					{
						std::printf(w.volume == 0.0f ? "(a contender rendered sound at volume 0)\n"
						                             : "(a contender rendered silence)\n");
						allGood = false;
					}
				}
				const bench::MixResult* fasterPeer = &peer;
				if (peerDefault.ok && (!peer.ok || peerDefault.cpuNs < peer.cpuNs))
					fasterPeer = &peerDefault;
				std::string volumeLabel = cell(w.volume, "%g");
				if (w.alternateVolume >= 0.0f)
					volumeLabel += "<->" + cell(w.alternateVolume, "%g") + " per block";
				if (w.restartEveryBlock)
					volumeLabel += ", restarted per block";
				std::printf(
				    "| %s%s | %d | %d | %s | %s | %s | %s | %s | %s | %s | %s |\n",
				    source->channels == 1 ? "mono" : "stereo", row.distinct ? ", distinct" : "", rate, voices,
				    volumeLabel.c_str(), ours.ok ? cell(ours.nsPerFrameVoice(w)).c_str() : "-",
				    peer.ok ? cell(peer.nsPerFrameVoice(w)).c_str() : "-",
				    peerDefault.ok ? cell(peerDefault.nsPerFrameVoice(w)).c_str() : "-",
				    ours.ok && fasterPeer->ok ? cell((double)ours.cpuNs / fasterPeer->cpuNs, "%.3f").c_str()
				                              : "-",
				    floor.ok ? cell(floor.nsPerFrameVoice(w)).c_str() : "-",
				    ours.ok && floor.ok ? cell((double)ours.cpuNs / floor.cpuNs, "%.3f").c_str() : "-",
				    same.c_str());
				std::fflush(stdout);
			}
		}
	}
	if (!oursMessage.empty())
		std::printf("\nours: %s\n", oursMessage.c_str());
	if (!bench::peerAvailable())
		std::printf("\npeer: not built (OpenAL Soft not found)\n");
	std::printf("\n");
	return allGood;
}

} // namespace

int main(int argc, char** argv)
{
	Options options;
	if (!parseOptions(argc, argv, options))
	{
		usage(argv[0]);
		return 2;
	}
	if (options.registryOnly)
		return bench::runRegistry() ? 0 : 1;
	// A full run: 20 plays per device and 30 s of under-run count after 5 s of settling.
	const bool full = options.seconds >= 10.0;
	if (options.latencyOnly)
		return bench::runLatency(full ? 20 : 3, full ? 5.0 : 0.3, full ? 30.0 : 0.5) ? 0 : 1;
	// A full run: 30 s of under-runs, 20 plays, 5 s of CPU per workload, 20 s idle.
	auto realTime = [&]
	{ return bench::runRealTime(full ? 30.0 : 0.5, full ? 20 : 3, full ? 5.0 : 0.3, full ? 20.0 : 0.3); };
	if (options.realtimeOnly)
		return realTime() ? 0 : 1;
	if (options.mixControlOnly)
		return bench::runMixControl(options.seconds) ? 0 : 1;
	bool ok = runMixing(options);
	if (!options.mixingOnly)
	{
		ok &= bench::runMixControl(options.seconds);
		ok &= bench::runCodecs(options.seconds);
		ok &= bench::runRegistry();
		ok &= bench::runLatency(full ? 20 : 3, full ? 5.0 : 0.3, full ? 30.0 : 0.5);
		ok &= realTime();
	}
	if (!ok)
		std::printf("FAILED: see the rows above\n");
	return ok ? 0 : 1;
}
