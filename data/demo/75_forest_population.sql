-- Two further plots of the demo data set on LOESS1 with station DEM:
--   field 6 (plot key ___60): a mixed forest stand of beech and spruce, started on 10.01.2001
--     with 70 % beech (forest crop start, MACODE 23: WERT1 = stand, WERT2 = deciduous share in %);
--   field 7 (plot key ___70): a meadow computed by the outside grassland-population library
--     (GVOPFLAN MODELL 'PRADOMIX'), sown on 01.04.2001 and cut twice a year, the cut left on the field.
-- scripts/demo runs plot 1 only. Every value here is a demo value (placeholder) unless stated.

-- Organic-matter kinds: the stand's leaf and needle litter, and the meadow's root, green and straw
-- litter. demo values
INSERT INTO GVOOPSPA (ITEM_IX, NAME, OD, K, ETA, CNR, CNR_ALT, TS_GEHALT, C_GEH_TS, MOR, source) VALUES
(231, 'beech leaf litter',           0, 0.08, 0.30, 50, 50, 0.90, 0.48, 0.0, 'demo values'),
(232, 'spruce needle litter',        0, 0.05, 0.35, 60, 60, 0.90, 0.50, 0.0, 'demo values'),
(701, 'meadow root litter',          0, 0.15, 0.25, 25, 25, 0.30, 0.45, 0.0, 'demo values'),
(702, 'meadow green litter',         0, 0.30, 0.20, 18, 18, 0.20, 0.42, 0.0, 'demo values'),
(703, 'meadow straw litter',         0, 0.10, 0.25, 60, 60, 0.86, 0.45, 0.0, 'demo values');

-- Crop rows of the stand's deciduous (231) and coniferous (232) part: rooting depth WTMAX (dm) and
-- height BHMAX (cm) of a full-grown class; EWR_IX is the residue kind of the stand's harvest. The
-- meadow row 700 is the population of pradomix_poplist. demo values
INSERT INTO GVOPFLAN (ITEM_IX, NAME, ART, MODELL, STEIL, VEGDAU, NBOK, LNUB, LMNR, WTMAX, WWG,
                      DBHMAX, BHMAX, MATANF, TEMPANF, BGMAX, DBGMAX, CEWR, FEWR, N_GEHALT,
                      CZEP, ZETB, EWR_IX, GRD_IX, KOP_IX, SBA_ID, HI, DM_nat, source) VALUES
(231, 'beech (forest)',       1, 'GORVO_S',  3, 365, 1.0, 0.0, 0.25, 15, 10, 60, 3000, 30, 10, 0.95, 60, 0, 0, 1.0, 0.02, 2.0, 231, 231, -99, NULL, 0.0, 0.50, 'demo values'),
(232, 'spruce (forest)',      1, 'GORVO_S',  3, 365, 1.0, 0.0, 0.25, 10, 10, 60, 2500, 30, 10, 0.95, 60, 0, 0, 1.0, 0.02, 2.0, 232, 232, -99, NULL, 0.0, 0.50, 'demo values'),
(700, 'demo meadow (PRADOMIX)', -1, 'PRADOMIX', 3, 365, 1.0, 0.0, 0.25, 8, 8, 40, 60, 10, 5, 1.00, 40, 10, 0.20, 0.50, 0.02, 2.0, 701, 702, -99, NULL, 0.0, 0.20, 'demo values');

-- The stand 1: deciduous classes from gvolwprm record 2, coniferous from gvokfprm record 2.
INSERT INTO gvoforst (ITEM_IX, NAME, decf_ID, decf_item, conf_ID, conf_item) VALUES
(1, 'beech-spruce demo stand', 2, 231, 2, 232);

-- Growth classes (one row per class, passed in ITEM_IX order; ONTKRIT 0: no further passage).
-- D_ONTO x mean temperature above T_MIN is the day's development. demo values
INSERT INTO gvolwprm (ITEM_IX, NAME, RELWUTI, ONTKRIT, WK_MAX, D_ONTO, T_MIN, N_UPTAKE, XS, XW, PHENO_A,
                      PHENO_E, STREUFALL, IZEPMAX, STREU_ID) VALUES
(1, 'BEECH_THICKET', 0.4, 200, 0.30, 0.1, 5, 0.25, 0.5, 0.5, 110, 290, 1000, 2.0, 231),
(2, 'BEECH_POLE',    0.7, 300, 0.60, 0.1, 5, 0.30, 0.5, 0.5, 110, 290, 1500, 3.0, 231),
(3, 'BEECH_TIMBER',  1.0, 600, 0.80, 0.1, 5, 0.30, 0.5, 0.5, 110, 290, 1800, 3.5, 231),
(4, 'BEECH_OLD',     1.0,   0, 0.90, 0.1, 5, 0.25, 0.5, 0.5, 110, 290, 1800, 3.5, 231);

INSERT INTO gvokfprm (ITEM_IX, NAME, RELWUTI, ONTKRIT, WK_MAX, D_ONTO, T_MIN, N_UPTAKE, MAIWUCHS, PHENO_A,
                      PHENO_E, STREUFALL, IZEPMAX, STREU_ID) VALUES
(1, 'SPRUCE_THICKET', 0.4, 200, 0.40, 0.1, 3, 0.20, 160, 100, 280,  800, 3.0, 232),
(2, 'SPRUCE_POLE',    0.7, 300, 0.70, 0.1, 3, 0.25, 160, 100, 280, 1200, 4.0, 232),
(3, 'SPRUCE_TIMBER',  1.0, 600, 0.90, 0.1, 3, 0.25, 160, 100, 280, 1400, 4.5, 232),
(4, 'SPRUCE_OLD',     1.0,   0, 1.00, 0.1, 3, 0.20, 160, 100, 280, 1400, 4.5, 232);

-- The meadow population 700 with three species (abundance 1 : 1 : 2; six-letter aliases, of which
-- the run keeps four letters). demo values
INSERT INTO pradomix_poplist (item_ix, bname, litter_straw, litter_root, litter_green) VALUES
(700, 'demo meadow', 703, 701, 702);

INSERT INTO pdx_crop (pl_id, art_id, aname, alias, abundance) VALUES
(700, 7001, 'Lolium perenne',    'LOLPER', 1),
(700, 7002, 'Trifolium repens',  'TRIREP', 1),
(700, 7003, 'Festuca pratensis', 'FESPRA', 2);

-- Species parameters as the library takes them (hmax in cm, SLA in m2/g x 0.01, seedmass in mg).
-- demo values
INSERT INTO pradomix_par (art_id, name, lightextk, seedmass, mortsapling, "mindage repro", minh, emergence,
                          germrate, mortbasic, lls, rls, lifespan, pmax, alpha, gresp, mresp, hmax, hwratio,
                          sla, fs, srl, allocsh, "of", shootroot1, rootda, rootdb, nfix, wue, nue, "m", CN) VALUES
(7001, 'Lolium perenne',    0.5, 2.0, 0.30, 0.5, 2.0, 10, 0.8, 0.05, 0.5, 1.0, 20, 25, 0.05, 0.25, 0.02, 60, 50,
 0.25, 0.5, 150, 0.6, 0.5, 1.2, 0.8, 0.35, 0, 3.0, 40, 0.1, 20),
(7002, 'Trifolium repens',  0.6, 0.6, 0.35, 0.5, 2.0, 12, 0.7, 0.05, 0.4, 0.8, 20, 22, 0.05, 0.25, 0.02, 30, 40,
 0.30, 0.5, 120, 0.5, 0.5, 1.0, 0.7, 0.35, 1, 2.5, 35, 0.1, 15),
(7003, 'Festuca pratensis', 0.5, 1.8, 0.30, 0.5, 2.0, 10, 0.8, 0.04, 0.6, 1.2, 20, 24, 0.05, 0.25, 0.02, 80, 55,
 0.22, 0.5, 140, 0.6, 0.5, 1.3, 0.8, 0.36, 0, 3.2, 42, 0.1, 22);

-- The plots: as plot 1 (LTEM and NIED are the means of the demo weather).
INSERT INTO gvo_fxdat (fname, SNR, UTLG, SBEZ, STANDORT, WETTER, IMMISSION, LTEM, NIED, CREP, NLEVEL,
                       NFK0, GEOBREITE, STARTDAT, STOPDAT, WMZ, STATUSANF, STATUSEND, SIMSTAND) VALUES
('DEMO_', 6, 0, 'demo forest stand', 'LOESS1', 'DEM', 20, 9.0, 615, 9, 2, 80, 51.5, '2001-01-01', '2010-12-31', 35,
 -1, -1, NULL),
('DEMO_', 7, 0, 'demo meadow (grassland-population library)', 'LOESS1', 'DEM', 20, 9.0, 615, 9, 2, 80, 51.5,
 '2001-01-01', '2010-12-31', 35, -1, -1, NULL);

-- Management: the stand starts once; the meadow is sown, cut in June and September each year
-- (MACODE 6, WERT2 -1: the cut stays on the field) and fertilised in spring. demo values
INSERT INTO gvo_madat (FNAME, SNR, UTLG, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN, SPEC) VALUES
('DEMO_', 6, 0, '2001-01-10', 23, 1, 70, 70, 'N', NULL),   -- forest crop start: stand 1, 70 % beech
('DEMO_', 7, 0, '2001-04-01', 1, 700, 0, 0, 'N', NULL),    -- sowing the meadow population 700
('DEMO_', 7, 0, '2001-06-15', 6, 1, -1, -1, 'N', NULL),    -- cut, left on the field
('DEMO_', 7, 0, '2001-09-10', 6, 1, -1, -1, 'N', NULL),
('DEMO_', 7, 0, '2002-03-20', 4, 1, 50, 50, 'N', NULL),    -- calcium ammonium nitrate, 50 kg N/ha
('DEMO_', 7, 0, '2002-06-15', 6, 1, -1, -1, 'N', NULL),
('DEMO_', 7, 0, '2002-09-10', 6, 1, -1, -1, 'N', NULL);
