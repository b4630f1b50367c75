/** The translations built into the bundle (from po/*.po), by BCP 47 tag and own name. */
/**
 * True only in the bench variant whose host plays the clips (bench/performance/host_sound.cpp);
 * false in the product, whose bundle then carries no trace of that variant.
 */
declare const FOKUSARI_SOUND_IN_HOST: boolean | undefined;
declare const FOKUSARI_LANGUAGES: ReadonlyArray<{ readonly tag: string; readonly name: string }> | undefined;
