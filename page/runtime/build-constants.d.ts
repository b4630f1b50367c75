/** The translations built into the bundle (from po/*.po), by BCP 47 tag and own name. */
declare const FOKUSARI_LANGUAGES: ReadonlyArray<{ readonly tag: string; readonly name: string }> | undefined;
