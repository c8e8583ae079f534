-- Parameter rows of the demo data set: the general parameter set, crops, organic materials,
-- mineral fertilisers, tillage devices, an agrochemical, the management actions, the
-- soil-temperature coefficients and the measured-value classes.
--
-- Values marked "-- demo value" are plausible placeholders for a loess soil under a cereal /
-- root-crop rotation in central Europe, not calibrated parameters. Unmarked values are fixed for
-- the system (built-in defaults repeated here, or derived as noted).
-- The built-in organic-matter kind -1 "BBM" has no row; ITEM_IX 35 is never used for a material.
-- GVO_vesk, GVODEVPA and GVOSSDPA get their rows in 70_pore_structure.sql: a table of these
-- without rows counts as missing (no C:N ratios, no soil-structure dynamics, the default
-- bioturbation factor).

-- General parameter set "NORM".
INSERT INTO GVOAPARM (ITEM_IX, PARMSATZ, TBED, TUNB, DNG_EFF, K_AOS, K_STAB, K_AKT, K_DENI, MAXDENI,
                      CNR_OBS, DISP_KF, XSI, NUNB, ZETU, ZETB, CZEP, K_MULCH, BT_MODELL, NIT1, NIT2)
VALUES (1, 'NORM',
        1.0,     -- TBED: factor on PET on warm days; demo value
        1.0,     -- TUNB: factor to PE; demo value
        1.0,     -- DNG_EFF: built-in default
        0.0056,  -- K_AOS per day of biologically active time = (1 + K_STAB/K_AKT)/683 with K_STAB/K_AKT = 2.8
        0.0028,  -- K_STAB; demo value
        0.0010,  -- K_AKT; demo value
        3e-6,    -- K_DENI; demo value
        0.5,     -- MAXDENI; demo value
        8.5,     -- CNR_OBS; demo value
        0.5,     -- DISP_KF; demo value
        0.7,     -- XSI; demo value
        2,       -- NUNB; demo value
        2.0,     -- ZETU; demo value
        2.0,     -- ZETB; demo value
        0.02,    -- CZEP; demo value
        0.05,    -- K_MULCH; demo value
        2,       -- BT_MODELL (the soil-temperature model 2 is used whatever the value); demo value
        40,      -- NIT1: built-in default
        90);     -- NIT2: built-in default

-- Crops, all on the standard crop model. Numbers 1, 4, 8 and 12 are the four standard crops of
-- the N forecast. CZEP and ZETB repeat the parameter set's values (an empty cell would read 0).
-- N_GEHALT in kg N per dt of fresh main product; HI = by-product per main product.
-- N_GEHALT is the crop's above-ground N per dt of main product, by-products included: the N of
-- the by-product that stays on the field is taken back out of it. For sugar beet the leaves
-- (HI 0.5, Rübenblatt C:N 15) carry about 0.21 kg N per dt of beet, so 0.38 leaves about
-- 0.17 kg N/dt for the beet itself; with 0.18 the leaves returned more N than the crop held.
-- The beet's uptake is (1 + FEWR) x expected N + CEWR: with N_GEHALT 0.38, FEWR 0.10 and
-- CEWR 10 a beet of 600 dt/ha takes up about 260 kg N/ha, within the 200-280 kg N/ha beets
-- take up in the field (with 0.45, 0.60 and 30 it took up 300-390 kg N/ha).
-- demo values (all agronomic columns)
INSERT INTO GVOPFLAN (ITEM_IX, NAME, ART, MODELL, STEIL, VEGDAU, NBOK, LNUB, LMNR, WTMAX, WWG,
                      DBHMAX, BHMAX, MATANF, TEMPANF, BGMAX, DBGMAX, CEWR, FEWR, N_GEHALT,
                      CZEP, ZETB, EWR_IX, GRD_IX, KOP_IX, SBA_ID, HI, DM_nat, source) VALUES
( 1, 'potatoes',      1, 'GORVO_S', 3, 130, 1.0, 0.0, 0.25,  6, 12, 60, 60, 30, 15, 0.90, 60, 20, 0.25, 0.35, 0.02, 2.0, 2, 2, -99, NULL, 0.0, 0.22, 'demo values'),
( 4, 'spring barley', 1, 'GORVO_S', 3, 115, 1.0, 0.0, 0.25, 10,  8, 70, 80, 25, 10, 0.95, 55, 15, 0.30, 1.6,  0.02, 2.0, 1, 1,   3, NULL, 0.8, 0.86, 'demo values'),
( 8, 'sugar beet',    1, 'GORVO_S', 3, 180, 1.0, 0.0, 0.25, 12, 10, 80, 50, 30, 20, 1.00, 70, 10, 0.10, 0.38, 0.02, 2.0, 4, 4,   5, NULL, 0.5, 0.23, 'demo values'),
(12, 'winter wheat',  2, 'GORVO_S', 4, 150, 1.0, 0.0, 0.25, 12,  8, 70, 90, 25, 10, 0.95, 60, 20, 0.35, 2.0,  0.02, 2.0, 1, 1,   3, NULL, 0.9, 0.86, 'demo values'),
(20, 'white mustard', 1, 'GORVO_S', 2,  90, 1.0, 0.0, 0.25,  8,  8, 50, 80, 10,  5, 0.90, 40, 10, 0.20, 0.30, 0.02, 2.0, 6, 6, -99, NULL, 0.0, 0.15, 'demo values'),
(30, 'field pea',     3, 'GORVO_S', 3, 110, 0.4, 0.2, 0.25,  8, 10, 60, 70, 20, 10, 0.90, 50, 15, 0.40, 3.5,  0.02, 2.0, 7, 7,   3, NULL, 1.0, 0.86, 'demo values');

-- Organic materials. TS_GEHALT (dry matter of fresh mass) and C_GEH_TS (C of dry matter) are
-- fractions; K per day of biologically active time; MOR = NH4-N per organic N.
-- "Rübenblatt" (beet leaves) is looked up by this exact name by the sugar-beet model.
-- "cattle slurry#1" carries the sample tag 1 after "#": it is adapted to the lab sample with STX 1.
-- demo values (all numeric columns)
INSERT INTO GVOOPSPA (ITEM_IX, NAME, OD, K, ETA, CNR, CNR_ALT, TS_GEHALT, C_GEH_TS, MOR, source) VALUES
( 1, 'cereal stubble and roots', 0, 0.12, 0.30, 40, 40, 0.86, 0.45, 0.0,  'demo values'),
( 2, 'potato haulm and roots',   0, 0.30, 0.20, 20, 20, 0.15, 0.40, 0.0,  'demo values'),
( 3, 'cereal straw',             0, 0.10, 0.25, 80, 80, 0.86, 0.45, 0.0,  'demo values'),
( 4, 'beet roots and crowns',    0, 0.30, 0.20, 20, 20, 0.20, 0.42, 0.0,  'demo values'),
( 5, 'Rübenblatt',               0, 0.35, 0.15, 15, 15, 0.16, 0.40, 0.0,  'demo values'),
( 6, 'green manure',             0, 0.30, 0.20, 15, 15, 0.15, 0.40, 0.0,  'demo values'),
( 7, 'legume residues',          0, 0.25, 0.25, 20, 20, 0.86, 0.45, 0.0,  'demo values'),
(10, 'cattle manure',            1, 0.08, 0.35, 12, 18, 0.25, 0.40, 0.25, 'demo values'),
(11, 'cattle slurry#1',          1, 0.20, 0.25, 10, 10, 0.08, 0.40, 1.0,  'demo values');

-- Mineral fertilisers: AMMANTEIL = % of N as NH4; NINHITI = decay rate of a nitrification
-- inhibitor (99 = none).
INSERT INTO GVOMINDG (ITEM_IX, NAME, AMMANTEIL, NINHITI) VALUES
(1, 'calcium ammonium nitrate',      50, 99.0),
(2, 'urea',                         100, 99.0),
(3, 'ammonium sulphate + inhibitor', 100, 0.05);  -- demo value (inhibitor rate)

-- Tillage devices. demo values (EFFECT)
INSERT INTO GVOTILLDEV (ITEM_IX, NAME, EFFECT) VALUES
(1, 'mouldboard plough', 0.5),
(2, 'cultivator',        0.3);

-- Agrochemicals. demo values (all numeric columns)
INSERT INTO GVOAGCHM (ITEM_IX, NAME, H, KOC, DIFAIR, VOLGRE, FRN, DEC_COEF, TEMPERATUR) VALUES
(1, 'herbicide X', 0.001, 100, 5e-6, 0.5, 0.9, 0.05, 20);

-- Management actions: the codes are the system's; names, units and default intensities are
-- demo values.
INSERT INTO GVOAKTION (ACTION_ID, "ACTION", UNIT_INTENSITY, DEF_INTENSITY) VALUES
( 0, 'end crop with tillage',        'cm',         25),
( 1, 'sowing',                       'dt/ha',      60),
( 2, 'harvest, by-products removed', 'dt/ha',      60),
( 3, 'organic fertilisation',        'dt/ha',     200),
( 4, 'mineral fertilisation',        'kg N/ha',    60),
( 5, 'tillage',                      'cm',         25),
( 6, 'cut',                          'kg N/ha',    50),
( 7, 'irrigation',                   'mm',         20),
( 8, 'pesticide',                    'g/ha',      500),
( 9, 'harvest, by-products left',    'dt/ha',      60),
(10, 'grazing start',                'animals/ha',  2),
(11, 'grazing end',                  'animals/ha',  2),
(12, 'sowing (alt.)',                'dt/ha',      60),
(14, 'field traffic',                't',           3),
(21, 'deciduous stand',              '%',         100),
(22, 'coniferous stand',             '%',         100),
(23, 'forest stand',                 '%',          50);

-- Soil-temperature coefficients of model version 2 for the two surface models. Only the five
-- surface coefficients are given; AM_*, PH_* and MT_up are left to their built-in rules.
-- demo values (all VALUEs)
INSERT INTO GVOBTPRM (VERSION, MODEL, P_NAME, VALUE) VALUES
(2, 'high_1', 'F_BT',  0.3),
(2, 'high_1', 'F_LT',  0.7),
(2, 'high_1', 'F_GS',  0.05),
(2, 'high_1', 'E_GS',  1.0),
(2, 'high_1', 'F_ET', -0.2),
(2, 'low_1',  'F_BT',  0.5),
(2, 'low_1',  'F_LT',  0.5),
(2, 'low_1',  'F_GS',  0.02),
(2, 'low_1',  'E_GS',  1.0),
(2, 'low_1',  'F_ET',  0.0);

-- Measured-value classes and kinds. demo values
INSERT INTO grv_mwcl ("INDEX", KLASSE) VALUES
(1, 'soil N'),
(2, 'crop');
INSERT INTO grv_mwml ("INDEX", KLASSE, kurzbez) VALUES
( 1, 1, 'NO3_N'),
( 3, 1, 'AMN_N'),
(20, 2, 'N_yield');
