-- gorvo parameter database: every table the program reads or writes (SQLite).
--
-- Build a new database with:   sqlite3 new.db < data/schema.sql
--
-- Conventions
-- * Dates are ISO texts YYYY-MM-DD in every date column, guarded by a CHECK. The model works
--   with dd.mm.yyyy texts, and the data layer converts at the boundary. ISO texts sort and
--   compare chronologically, so ORDER BY DATUM and DATUM >= ? do what they say.
-- * Name and key texts (data set, plot, profile, horizon, station, parameter set, the NAME of
--   a parameter row and the like) are COLLATE NOCASE, so a data set typed demo_ finds DEMO_,
--   as the program has always assumed. NOCASE folds ASCII letters only.
-- * Booleans are INTEGER 0/1 with a CHECK and a default. Data imported from older databases
--   that hold -1 for true must be mapped to 1 on import. Readers test for a non-zero value.
-- * Parameter tables are keyed by ITEM_IX INTEGER PRIMARY KEY. A row appended without ITEM_IX
--   gets the next number. Auto numbers of the program (list, class and scheme numbers, the
--   KEY of management rows, the key of raw measured values, simulation objects, scenarios) are
--   AUTOINCREMENT, so a number once handed out is never given again. Read a new number back
--   with last_insert_rowid() instead of max() + 1.
-- * Optional columns that switch behaviour by their mere presence are always present here.
--   Their default reproduces what the program does when the column is absent, and a NULL
--   means not given (for example GVOPFLAN.CZEP NULL: use the value of the parameter set).
-- * Reserved words and odd names are double-quoted where they are declared ("INDEX",
--   "KEY", "FIRST", "ACTION", "range", "OF", "mindage repro", ...). Queries that name them
--   must quote them as well.
-- * Missing-value marks stay those of the program: -99 for results and measured values,
--   -999 for climate values, -99 for horizon data.
--
-- Not in this file, on purpose
-- * Result tables RS_<name> are created per run with the layout of the result output
--   (id INTEGER PRIMARY KEY AUTOINCREMENT, datum, merkmal_id, objekt_id, wert).
-- * Work tables that are dropped and made again while the program runs: tmp_mgdat (regional
--   runs) and tmp_get_res (regional statistics).
-- * The crop parameter files of the data path (sysdat/PLPTRAN.dbf for the transpiration-
--   coefficient crop model and sysdat/ZRPARM.dbf for the sugar-beet model) stay dBASE files
--   and are read with platform/dbase. They are addressed by record number and belong to a data
--   path rather than to the database, so they get no tables here.
-- * The monthly climate of the unit mode, which lives in a separate file beside the weather.
--
-- Tables the program expects without creating them (region, network, forest, grassland-
-- population, debug) are here too, so that a database made from this file is complete.
-- Empty optional tables: GVODEVPA, GVOSSDPA and GVO_vesk switch submodels on by existing.
-- Readers treat an empty one like a missing one.


-- ===========================================================================================
-- Parameter tables
-- ===========================================================================================

-- General parameters, one row per parameter set. The set NORM is the default.
CREATE TABLE GVOAPARM (
  ITEM_IX    INTEGER PRIMARY KEY,
  PARMSATZ   TEXT COLLATE NOCASE UNIQUE,   -- name of the set, PSET=norm finds NORM
  TBED       REAL,                         -- factor on PET on warm days
  TUNB       REAL,                         -- factor to PE
  DNG_EFF    REAL DEFAULT 1.0,
  K_AOS      REAL,
  K_STAB     REAL,
  K_AKT      REAL,
  K_DENI     REAL,
  MAXDENI    REAL,
  CNR_OBS    REAL,
  DISP_KF    REAL,
  XSI        REAL,
  NUNB       REAL,
  ZETU       REAL,
  ZETB       REAL,
  CZEP       REAL,
  K_MULCH    REAL DEFAULT 0,               -- 0: mulch does not decompose
  BT_MODELL  INTEGER,
  NIT1       REAL DEFAULT 40,
  NIT2       REAL DEFAULT 90,
  N_IM_SOM   REAL,                         -- seasonal N deposition: both NULL = off
  N_IM_BEW   REAL,
  eta_l_cr   REAL DEFAULT 0.5,
  eta_l_om   REAL DEFAULT 0.4,
  eta_r_cr   REAL DEFAULT 0.7,
  eta_r_om   REAL DEFAULT 0.55
);

-- Crop parameters, one row per crop (ITEM_IX = crop number). The first 30 columns are those of
-- the published parameter page, in its order.
CREATE TABLE GVOPFLAN (
  ITEM_IX    INTEGER PRIMARY KEY,
  NAME       TEXT COLLATE NOCASE,
  ART        INTEGER,                      -- 1 normal, 2 winter crop, 3/4 legume, 4/5 cut, -1 population
  MODELL     TEXT COLLATE NOCASE DEFAULT 'GORVO_S',
  TRANSK     REAL,
  ALGO       REAL,
  STEIL      REAL,
  VEGDAU     REAL,                         -- days
  NBOK       REAL,
  LNUB       REAL,
  WTMAX      REAL,                         -- dm
  WWG        REAL,                         -- days per dm of rooting depth
  DBHMAX     REAL,                         -- days
  BHMAX      REAL,                         -- cm
  MATANF     REAL,                         -- days
  TEMPANF    REAL,                         -- days
  BGMAX      REAL,                         -- fraction
  DBGMAX     REAL,                         -- days
  CEWR       REAL,                         -- kg N/ha
  FEWR       REAL,
  N_GEHALT   REAL,                         -- kg N per dt fresh main product
  CZEP       REAL,                         -- NULL: the value of the parameter set
  ZETB       REAL,                         -- NULL: the value of the parameter set
  EWR_IX     INTEGER DEFAULT -99,          -- GVOOPSPA kinds, -99 = none
  GRD_IX     INTEGER DEFAULT -99,
  SBA_ID     INTEGER,                      -- sbacrop.sba_crop_id
  KOP_IX     INTEGER DEFAULT -99,
  HI         REAL DEFAULT 0,               -- by-product per main product, 0 = no split
  DM_nat     REAL,                         -- dry-matter fraction of the main product
  source     TEXT,
  LMNR       REAL DEFAULT 0.25
);

-- Organic-matter kinds. Kind -1 (BBM) is built in and has no row, 35 is never recorded as an
-- automatic fertilisation. TS_GEHALT and C_GEH_TS are fractions.
CREATE TABLE GVOOPSPA (
  ITEM_IX    INTEGER PRIMARY KEY,
  sba_id     INTEGER,                      -- sbamanure.sba_om_id
  NAME       TEXT COLLATE NOCASE,          -- "#" + tag marks a sample-adapted manure
  OD         INTEGER NOT NULL DEFAULT 0 CHECK (OD IN (0, 1)),  -- 1 organic amendment, 0 residue
  K          REAL,                         -- decay rate per day of biologically active time
  ETA        REAL,
  CNR        REAL,
  CNR_ALT    REAL,
  TS_GEHALT  REAL,
  C_GEH_TS   REAL,
  MOR        REAL,
  source     TEXT,
  p_l        REAL DEFAULT 0.5,
  p_s        REAL DEFAULT 0.5
);

-- Mineral fertilisers.
CREATE TABLE GVOMINDG (
  ITEM_IX    INTEGER PRIMARY KEY,
  NAME       TEXT COLLATE NOCASE,
  AMMANTEIL  REAL,                         -- per cent of N as NH4
  NINHITI    REAL DEFAULT 99.0             -- inhibitor decay rate, 99 = no inhibitor
);

-- Agrochemicals. The row DOC serves the pore-space submodel.
CREATE TABLE GVOAGCHM (
  ITEM_IX    INTEGER PRIMARY KEY,
  NAME       TEXT COLLATE NOCASE,
  H          REAL,
  KOC        REAL,
  DIFAIR     REAL,                         -- 1/s
  VOLGRE     REAL,                         -- cm
  FRN        REAL,
  DEC_COEF   REAL,
  TEMPERATUR REAL                          -- degC
);

-- Tillage devices.
CREATE TABLE GVOTILLDEV (
  ITEM_IX    INTEGER PRIMARY KEY,
  NAME       TEXT COLLATE NOCASE,
  EFFECT     REAL                          -- NULL = no loosening
);

-- Field-traffic machines (soil-structure dynamics).
CREATE TABLE GVODEVPA (
  ITEM_IX    INTEGER PRIMARY KEY,
  NAME       TEXT COLLATE NOCASE,
  wheel_tracked_area      REAL,
  inflation_pressure      REAL,
  wheel_load              REAL,
  permanent_traffic_lanes INTEGER NOT NULL DEFAULT 0 CHECK (permanent_traffic_lanes IN (0, 1)),
  working_width           REAL             -- m
);

-- Soil-structure parameters. Only the first row is read.
CREATE TABLE GVOSSDPA (
  ITEM_IX    INTEGER PRIMARY KEY,
  f_bioturb  REAL DEFAULT 0.001
);

-- C:N ratios of the pore-space pools. Only the first row is read.
CREATE TABLE GVO_vesk (
  ITEM_IX    INTEGER PRIMARY KEY,
  cnr_fom1   REAL,
  cnr_fom2   REAL,
  cnr_fom3   REAL,
  cnr_fom4   REAL,
  cnr_fom5   REAL,
  cnr_aom    REAL,
  cnr_rom    REAL,
  cnr_dom    REAL
);

-- Livestock kinds (grazing).
CREATE TABLE GVOLIVES (
  ITEM_IX    INTEGER PRIMARY KEY,
  NAME       TEXT COLLATE NOCASE,
  OD_ID      INTEGER,                      -- GVOOPSPA kind of the excreta
  C_INP      REAL,                         -- kg C/ha per animal and day
  N_UPT      REAL                          -- kg N/ha per animal and day
);

-- Grassland parameters (ITEM_IX = crop number, the row Gras serves a field without crop number).
CREATE TABLE GVOGRAS (
  ITEM_IX    INTEGER PRIMARY KEY,
  NAME       TEXT COLLATE NOCASE,
  WTMAX      REAL,
  BHMAX      REAL,
  BGMAX      REAL,
  CEWR       REAL,
  VEGDAU     REAL,
  GRD_IX     INTEGER,
  EWR_IX     INTEGER,
  TRANSK     REAL,
  TK_MIN     REAL,
  TS1        REAL,
  TS2        REAL
);

-- Soil-temperature parameters, read by VERSION, MODEL and P_NAME (no ITEM_IX).
-- profile: * for the general values or the name of a profile.
CREATE TABLE GVOBTPRM (
  VERSION    INTEGER,
  MODEL      TEXT COLLATE NOCASE,            -- high_1, low_1, anything else = general
  P_NAME     TEXT COLLATE NOCASE,
  VALUE      REAL,
  profile    TEXT COLLATE NOCASE DEFAULT '*'
);

-- Trace-gas parameters, one row. K1 .. K9 per hour.
CREATE TABLE GVOTGPRM (
  ITEM_IX    INTEGER PRIMARY KEY,
  K1 REAL, K2 REAL, K3 REAL, K4 REAL, K5 REAL, K6 REAL, K7 REAL, K8 REAL, K9 REAL,
  nit        REAL,
  den1       REAL,
  den2       REAL,
  den3       REAL,
  leak_NO    REAL,
  leak_N2O   REAL
);

-- Names of the management actions by code.
CREATE TABLE GVOAKTION (
  ACTION_ID      INTEGER PRIMARY KEY,
  "ACTION"       TEXT,
  UNIT_INTENSITY TEXT,
  DEF_INTENSITY  REAL
);

-- Result variables and their output marks. Start-up appends the missing numbers without
-- ITEM_IX, which then follows the last one.
CREATE TABLE GVO_RSLT (
  ITEM_IX    INTEGER PRIMARY KEY,
  RESULTNR   INTEGER UNIQUE,               -- merkmal_id of the result rows
  RESULTAT   TEXT COLLATE NOCASE,          -- short name
  UNIT       TEXT,
  I_TYPE     INTEGER,                      -- 0 state, 1 flux, 2 mean
  REMARK     TEXT,                         -- long name, (VESK) (TGM) (SSD) tie it to a submodel
  AUSWAHL    TEXT DEFAULT ' '              -- * selected, blank not, # transient
);

-- Crop parameters of the REDODEZ model (ITEM_IX = the crop ITEM_IX).
CREATE TABLE GVOSIWAP (
  ITEM_IX    INTEGER PRIMARY KEY,
  NAME       TEXT COLLATE NOCASE,
  LEGUM      INTEGER NOT NULL DEFAULT 0 CHECK (LEGUM IN (0, 1)),
  enable_autofert INTEGER NOT NULL DEFAULT 0 CHECK (enable_autofert IN (0, 1)),
  DC1 REAL, DC2 REAL, DC3 REAL, DC4 REAL,
  WSTRESS    REAL DEFAULT 1.0,
  wfak       REAL,
  AREAWTD    REAL,
  AREAWT     REAL,
  AREAWT1    REAL,
  AREAWT2    REAL,
  RIPING     REAL,
  ROOTING    REAL,
  PHOTSR     REAL,
  EXCOEF     REAL,
  WTMAX      REAL,
  BHMAX      REAL,
  NSAAT      REAL,
  NCT0       REAL,
  NCNF       REAL,
  T_0 REAL, T_1 REAL, T_2 REAL, T_3 REAL,
  BTEMP1     REAL,
  OF_30      REAL,
  OF_60      REAL,
  OF_90      REAL,
  PHASE1     REAL,
  PHASE2     REAL,
  MAX_AUFG   REAL,
  MAXLAI     REAL,
  WRLAI      REAL,
  FW         REAL,
  FBL1 REAL, FBL2 REAL, FBL3 REAL, FBL4 REAL, FBL5 REAL,
  FSO1 REAL, FSO2 REAL, FSO3 REAL, FSO4 REAL, FSO5 REAL,
  step1 REAL, step2 REAL, step3 REAL, step4 REAL, step5 REAL,
  HRVI       REAL,
  LAIatCD1   REAL,
  BTEMP2     REAL,
  NCT1       REAL,
  NCKR       REAL,
  TKMAX      REAL,
  TKMIN      REAL
);

-- Winter-wheat model parameters (ITEM_IX = the crop ITEM_IX).
CREATE TABLE GVOWWPRM (
  ITEM_IX    INTEGER PRIMARY KEY,
  SAAT       REAL,
  WBM_MWTIEF REAL,
  MAXWTIEFE  REAL,                         -- dm
  GBM_MBSTHO REAL,
  GBM_MBDGRD REAL,
  STOPPEL    REAL,
  TEMPSUMM   REAL,
  LAIBDGRD   REAL,
  C_N_STROH  REAL,
  N_TM_STROH REAL,
  ERNTEDC    REAL
);

-- Catch-crop model parameters (ITEM_IX = crop number).
CREATE TABLE gvoZFPRM (
  ITEM_IX    INTEGER PRIMARY KEY,
  VARIANTE   TEXT COLLATE NOCASE,          -- must be *
  K_STR      REAL,
  K_TOT      REAL,
  T_MIN      REAL,
  T_KIL      REAL,
  SNOW_KRIT  REAL,
  T_KIL_SNOW REAL,
  N_GEHALT_T REAL
);

-- Automatic fertilisation rules.
CREATE TABLE sbacrop (
  sba_crop_id      INTEGER PRIMARY KEY,
  N2               REAL,
  N3_m             REAL,
  N3_l             REAL,
  N3_h             REAL,
  yield_low        REAL,                   -- dt/ha
  yield_high       REAL,                   -- dt/ha
  N_decrease       REAL,
  N_increase       REAL,
  nominal_N        REAL,
  sample_depth     REAL,                   -- cm
  N_p_crop_bp_rem  REAL,
  N_p_crop_bp_left REAL,
  min_N_top        REAL,
  max_N1           REAL
);

CREATE TABLE sbamanure (
  sba_crop_id INTEGER,
  sba_om_id   INTEGER,
  T1          INTEGER,                     -- day of the rule year
  T2          INTEGER,
  mdae_T1     REAL,                        -- per cent
  mdae_T2     REAL
);

CREATE TABLE sbasoil (
  profil     TEXT COLLATE NOCASE,
  MDAE00_30  REAL,                         -- per cent
  MDAE30_60  REAL,
  MDAE60_90  REAL
);

CREATE TABLE sbaomdef (
  sba_om_id  INTEGER PRIMARY KEY,
  NAME       TEXT COLLATE NOCASE
);

-- Soil profiles: one row per horizon of a profile, HORIZONT = its lower layer in dm.
-- A new profile starts as a row with PROFIL only.
CREATE TABLE profile (
  PROFIL     TEXT COLLATE NOCASE,
  HORIZ_NAME TEXT COLLATE NOCASE,          -- GRVHRZN.NAME
  HORIZONT   INTEGER,
  DR_EFFCT   REAL DEFAULT 0,               -- drain effect, 0 = no drain
  DR_DEPTH   INTEGER                       -- drain layer
);
CREATE INDEX profile_layers ON profile (PROFIL, HORIZONT);

-- Horizons. -99 marks a missing value.
CREATE TABLE GRVHRZN (
  NAME       TEXT NOT NULL PRIMARY KEY COLLATE NOCASE,
  FKAP       REAL,                         -- vol per cent
  PWP        REAL,                         -- vol per cent
  TSD        REAL,                         -- particle density g/cm3
  TRD        REAL,                         -- bulk density g/cm3
  FAT        REAL,                         -- mass per cent below 0.0063 mm
  KF         REAL,                         -- mm/d
  TON        REAL,                         -- clay per cent
  SCHLUFF    REAL,                         -- silt per cent
  CT         REAL,                         -- organic C per cent
  NIN0       REAL,                         -- kg/ha/dm
  K_NIN      REAL,                         -- kg/ha/dm
  HKAP       REAL,
  K_TRD      REAL,
  RELROOTRES REAL DEFAULT 0,               -- 0 .. 1
  STONE_CONT REAL DEFAULT 0,               -- vol per cent
  ARD        REAL DEFAULT -99,
  HYDROMORPH INTEGER NOT NULL DEFAULT 0 CHECK (HYDROMORPH IN (0, 1)),
  KRUME      INTEGER NOT NULL DEFAULT 0 CHECK (KRUME IN (0, 1)),  -- 1 topsoil
  CIP        REAL DEFAULT 0.05,
  CIM        TEXT DEFAULT 'PS'             -- KO, RU or PS
);

-- Van Genuchten parameters per horizon (optional use).
CREATE TABLE van_genuchten (
  horiz_name TEXT COLLATE NOCASE,
  the_r      REAL,
  the_s      REAL,
  a          REAL,
  alpha      REAL,
  n          REAL,
  "m"        REAL
);

-- Classes and kinds of measured values. Required, may be empty.
CREATE TABLE grv_mwcl (
  "INDEX"    INTEGER PRIMARY KEY,
  KLASSE     TEXT COLLATE NOCASE
);

CREATE TABLE grv_mwml (
  "INDEX"    INTEGER PRIMARY KEY,
  KLASSE     INTEGER,                      -- grv_mwcl.INDEX
  kurzbez    TEXT COLLATE NOCASE
);

-- Grassland populations of the outside grassland library.
-- pradomix_poplist.item_ix = the ITEM_IX of the population row in GVOPFLAN.
CREATE TABLE pradomix_poplist (
  item_ix      INTEGER PRIMARY KEY,
  bname        TEXT COLLATE NOCASE,
  litter_straw INTEGER,                    -- GVOOPSPA kinds
  litter_root  INTEGER,
  litter_green INTEGER
);

CREATE TABLE pdx_crop (
  id         INTEGER PRIMARY KEY,
  pl_id      INTEGER,                      -- pradomix_poplist.item_ix
  art_id     INTEGER,                      -- pradomix_par.art_id
  aname      TEXT COLLATE NOCASE,
  alias      TEXT COLLATE NOCASE,
  abundance  REAL
);

CREATE TABLE pradomix_par (
  art_id     INTEGER PRIMARY KEY,
  name       TEXT COLLATE NOCASE,
  com        REAL,
  lightextk  REAL,
  seedmass   REAL,
  mortsapling REAL,
  "mindage repro" REAL,
  minh       REAL,
  emergence  REAL,
  germrate   REAL,
  mortbasic  REAL,
  lls        REAL,
  rls        REAL,
  lifespan   INTEGER,                      -- 1, 2 or 20
  pmax       REAL,
  alpha      REAL,
  gresp      REAL,
  mresp      REAL,
  hmax       REAL,
  hwratio    REAL,
  sla        REAL,
  fs         REAL,
  srl        REAL,
  allocsh    REAL,
  allocro    REAL,
  allocre    REAL,
  allocst    REAL,
  "of"       REAL,
  shootroot1 REAL,
  shootroot2 REAL,
  rootda     REAL,
  rootdb     REAL,
  nfix       INTEGER,
  wue        REAL,
  nue        REAL,
  q10basis   REAL,
  q10ref     REAL,
  "m"        REAL,
  sow        REAL,
  CN         REAL,
  plotsize   REAL,
  plotnumber REAL
);

-- Forest stands and tree types (one row per growth class, ITEM_IX = class record).
CREATE TABLE gvoforst (
  ITEM_IX    INTEGER PRIMARY KEY,
  NAME       TEXT COLLATE NOCASE,
  decf_ID    INTEGER,                      -- first gvolwprm record
  decf_item  INTEGER,                      -- GVOPFLAN crop of the deciduous part
  conf_ID    INTEGER,                      -- first gvokfprm record
  conf_item  INTEGER                       -- GVOPFLAN crop of the coniferous part
);

CREATE TABLE gvolwprm (
  ITEM_IX    INTEGER PRIMARY KEY,
  NAME       TEXT COLLATE NOCASE,
  RELWUTI    REAL,
  ONTKRIT    REAL,
  WK_MAX     REAL,
  D_ONTO     REAL,
  T_MIN      REAL,
  N_UPTAKE   REAL,
  XS         REAL,
  XW         REAL,
  PHENO_A    REAL,
  PHENO_E    REAL,
  STREUFALL  REAL,
  IZEPMAX    REAL,
  STREU_ID   INTEGER                       -- GVOOPSPA kind of the litter
);

CREATE TABLE gvokfprm (
  ITEM_IX    INTEGER PRIMARY KEY,
  NAME       TEXT COLLATE NOCASE,
  RELWUTI    REAL,
  ONTKRIT    REAL,
  WK_MAX     REAL,
  D_ONTO     REAL,
  T_MIN      REAL,
  N_UPTAKE   REAL,
  MAIWUCHS   REAL,                         -- day of the year
  PHENO_A    REAL,
  PHENO_E    REAL,
  STREUFALL  REAL,
  IZEPMAX    REAL,
  STREU_ID   INTEGER
);


-- ===========================================================================================
-- User data: plots, management, weather, measured values
-- ===========================================================================================

-- Plots and sites. Plot number = 10 * SNR + UTLG.
CREATE TABLE gvo_fxdat (
  fname      TEXT NOT NULL COLLATE NOCASE, -- data set, 5 characters padded with _
  SNR        INTEGER NOT NULL,
  UTLG       INTEGER NOT NULL DEFAULT 0 CHECK (UTLG BETWEEN 0 AND 9),
  SBEZ       TEXT,
  STANDORT   TEXT COLLATE NOCASE,          -- profile.PROFIL
  WETTER     TEXT COLLATE NOCASE,          -- gvo_cldat.wstat
  IMMISSION  REAL,                         -- kg N/ha/yr
  LTEM       REAL,                         -- degC
  NIED       REAL,                         -- mm/yr
  CREP       REAL,                         -- dt/ha
  NLEVEL     INTEGER,                      -- 1, 2, 3
  NFK0       REAL,                         -- per cent of usable capacity
  GEOBREITE  REAL,                         -- degrees north
  STARTDAT   TEXT CHECK (STARTDAT IS NULL OR STARTDAT GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]'),
  STOPDAT    TEXT CHECK (STOPDAT IS NULL OR STOPDAT GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]'),
  WMZ        REAL DEFAULT 0,               -- d/yr, 0 or less = estimated
  STATUSANF  INTEGER,                      -- records in S__<fname>.stc
  STATUSEND  INTEGER,
  SIMSTAND   TEXT CHECK (SIMSTAND IS NULL OR SIMSTAND GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]'),
  UNIQUE (fname, SNR, UTLG)
);

-- Management measures. WERT1 = ITEM_IX of the subject, REIN J = WERT2 typed by the user,
-- SPEC = rec_nr of a lab sample in gvo_sldat.
CREATE TABLE gvo_madat (
  "KEY"      INTEGER PRIMARY KEY AUTOINCREMENT,
  FNAME      TEXT NOT NULL COLLATE NOCASE,
  SNR        INTEGER NOT NULL,
  UTLG       INTEGER NOT NULL DEFAULT 0,
  DATUM      TEXT NOT NULL CHECK (DATUM GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]'),
  MACODE     INTEGER NOT NULL,
  WERT1      INTEGER,
  WERT2      REAL,
  ORIGWERT   REAL,
  REIN       TEXT COLLATE NOCASE DEFAULT 'N',
  SPEC       TEXT
);
CREATE INDEX gvo_madat_plot ON gvo_madat (FNAME, SNR, UTLG, DATUM, MACODE);

-- Station weather, one row per station and day. Monthly rows carry KIND M and the date of the
-- first day of their month (NIED = the month total, N = its rain days). Daily rows have KIND
-- NULL. Missing climate values are -999 or NULL.
CREATE TABLE gvo_cldat (
  wstat      TEXT NOT NULL COLLATE NOCASE, -- station code
  DATUM      TEXT NOT NULL CHECK (DATUM GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]'),
  KIND       TEXT CHECK (KIND IS NULL OR (KIND = 'M' AND substr(DATUM, 9, 2) = '01')),
  WIDX       TEXT COLLATE NOCASE,          -- station-year key wstat_yyyy
  LTEM       REAL,                         -- degC
  NIED       REAL,                         -- mm
  N          INTEGER,                      -- rain days, monthly rows
  GLOB       REAL,                         -- J/cm2, -999 = missing
  SONN       REAL,                         -- sunshine hours
  LTMAX      REAL,
  LTMIN      REAL,
  WINDSPEED  REAL,
  LFEU       REAL,
  PET        REAL,
  GWD        REAL,
  NCGW       REAL,                         -- groundwater nitrogen, one name for presence and value
  soil_temp  REAL,
  soil_theta REAL,
  EDI        REAL,
  AWRI       REAL
);
CREATE UNIQUE INDEX gvo_cldat_day ON gvo_cldat (wstat, DATUM, ifnull(KIND, ''));
CREATE INDEX gvo_cldat_widx ON gvo_cldat (WIDX);

-- Raw measured values. M_IX = GVOPROP.item_ix, S0/S1 layers in dm (-99 = no depth),
-- KORREKTUR Y or J = adapt the state, N = compare only. FIRST * = entered by hand.
CREATE TABLE gvo_mvdat (
  "key"      INTEGER PRIMARY KEY AUTOINCREMENT,
  fname      TEXT NOT NULL COLLATE NOCASE,
  "FIRST"    TEXT,
  SNR        INTEGER NOT NULL,
  UTLG       INTEGER NOT NULL DEFAULT 0,
  DATUM      TEXT NOT NULL CHECK (DATUM GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]'),
  M_IX       INTEGER NOT NULL,
  S0         INTEGER,
  S1         INTEGER,
  M_WERT     REAL,
  VARIATION  REAL,
  ANZAHL     INTEGER,
  S_WERT     REAL DEFAULT -99,
  KORREKTUR  TEXT COLLATE NOCASE DEFAULT 'N'
);
CREATE INDEX gvo_mvdat_plot ON gvo_mvdat (fname, SNR, UTLG, DATUM);

-- Raw measured values whose property the catalogue lacks, moved here by the start-up check.
CREATE TABLE bad_mvdat (
  "key"      INTEGER,
  fname      TEXT COLLATE NOCASE,
  "FIRST"    TEXT,
  SNR        INTEGER,
  UTLG       INTEGER,
  DATUM      TEXT CHECK (DATUM IS NULL OR DATUM GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]'),
  M_IX       INTEGER,
  S0         INTEGER,
  S1         INTEGER,
  M_WERT     REAL,
  VARIATION  REAL,
  ANZAHL     INTEGER,
  S_WERT     REAL,
  KORREKTUR  TEXT COLLATE NOCASE
);

-- Values handed to runs. ix is the sort key built from data set, plot, date, property and
-- depth. S_WERT is -99 until a run writes the simulated value.
CREATE TABLE gvo_msdat (
  fname      TEXT NOT NULL COLLATE NOCASE,
  SNR        INTEGER NOT NULL,
  UTLG       INTEGER NOT NULL DEFAULT 0,
  DATUM      TEXT NOT NULL CHECK (DATUM GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]'),
  M_IX       INTEGER NOT NULL,
  S0         INTEGER,
  S1         INTEGER,
  M_WERT     REAL,
  KORREKTUR  TEXT COLLATE NOCASE DEFAULT 'N',
  ix         TEXT NOT NULL COLLATE NOCASE UNIQUE,
  S_WERT     REAL DEFAULT -99
);
CREATE INDEX gvosim ON gvo_msdat (fname, SNR, UTLG, DATUM, ix);

-- Staging rows of the observation-set window, same layout and key as gvo_msdat.
CREATE TABLE gvo_mhdat (
  fname      TEXT NOT NULL COLLATE NOCASE,
  SNR        INTEGER NOT NULL,
  UTLG       INTEGER NOT NULL DEFAULT 0,
  DATUM      TEXT NOT NULL CHECK (DATUM GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]'),
  M_IX       INTEGER NOT NULL,
  S0         INTEGER,
  S1         INTEGER,
  M_WERT     REAL,
  KORREKTUR  TEXT COLLATE NOCASE DEFAULT 'N',
  ix         TEXT NOT NULL COLLATE NOCASE UNIQUE,
  S_WERT     REAL DEFAULT -99
);

-- Measured values of map patches: patch in place of SNR. Rows entered by hand come without ix.
CREATE TABLE gvo_mgdat (
  fname      TEXT NOT NULL COLLATE NOCASE,
  "FIRST"    TEXT,
  patch      INTEGER NOT NULL,
  UTLG       INTEGER DEFAULT 0,
  DATUM      TEXT NOT NULL CHECK (DATUM GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]'),
  M_IX       INTEGER NOT NULL,
  S0         INTEGER,
  S1         INTEGER,
  M_WERT     REAL,
  VARIATION  REAL,
  ANZAHL     INTEGER,
  KORREKTUR  TEXT COLLATE NOCASE DEFAULT 'N',
  ix         TEXT COLLATE NOCASE,
  S_WERT     REAL DEFAULT -99
);
CREATE INDEX gvo_mgdat_sim ON gvo_mgdat (fname, patch, DATUM, ix);

-- Lab samples of manures. TS_GEHALT is per cent of fresh mass, NT_GEHALT and CT_GEHALT are
-- per cent of dry matter: the contents are PER CENT, as the run uses them (GVOOPSPA holds
-- fractions). STX = the sample tag after the # in the material name.
CREATE TABLE gvo_sldat (
  rec_nr     INTEGER NOT NULL,             -- unique within the data set
  fname      TEXT NOT NULL COLLATE NOCASE,
  DATUM      TEXT CHECK (DATUM IS NULL OR DATUM GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]'),
  TS_GEHALT  REAL,
  NT_GEHALT  REAL,
  CT_GEHALT  REAL,
  ops_id     INTEGER,                      -- GVOOPSPA.ITEM_IX
  STX        INTEGER,
  UNIQUE (fname, rec_nr)
);


-- ===========================================================================================
-- Plot networks (DBCALL runs)
-- ===========================================================================================

CREATE TABLE net (
  Id         INTEGER PRIMARY KEY,
  active     INTEGER NOT NULL DEFAULT 0 CHECK (active IN (0, 1))
);

CREATE TABLE gvo_link (
  net_id     INTEGER,
  plot_id    INTEGER,
  soil_id    INTEGER,
  climate_id INTEGER,
  R_faktor   REAL,
  gvo_call   INTEGER NOT NULL DEFAULT 0 CHECK (gvo_call IN (0, 1))
);

CREATE TABLE netplot (
  net_id     INTEGER,
  plot_id    INTEGER,
  fname      TEXT COLLATE NOCASE,
  snr        INTEGER,
  utlg       INTEGER,
  srecno     INTEGER                       -- record of the merged state, -99 = none
);

CREATE TABLE netsoil (
  soil_id    INTEGER PRIMARY KEY,
  profile    TEXT COLLATE NOCASE
);

CREATE TABLE netclim (
  climate_id INTEGER PRIMARY KEY,
  wstat      TEXT COLLATE NOCASE
);

-- Management measures shared by the plots of a network, and their per-plot intensities.
CREATE TABLE gvo_madat_f (
  "key"      INTEGER PRIMARY KEY,
  fname      TEXT COLLATE NOCASE,
  SNR        INTEGER,
  UTLG       INTEGER DEFAULT 0,
  DATUM      TEXT CHECK (DATUM IS NULL OR DATUM GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]'),
  MACODE     INTEGER,
  WERT1      INTEGER,
  WERT2      REAL,
  ORIGWERT   REAL,
  REIN       TEXT COLLATE NOCASE DEFAULT 'N'
);

CREATE TABLE gvo_mplot (
  plot_id    INTEGER,
  ma_id      INTEGER,                      -- gvo_madat_f.key
  intensity  REAL
);


-- ===========================================================================================
-- Regions (map import, regional scenarios)
-- ===========================================================================================

-- Map objects, one per row of the imported attribute table.
CREATE TABLE gvo_gsdat (
  ID         INTEGER,
  "range"    TEXT COLLATE NOCASE,          -- region key
  area       REAL,
  fname      TEXT COLLATE NOCASE,
  plot       TEXT COLLATE NOCASE,
  climate    TEXT COLLATE NOCASE,
  soil       TEXT COLLATE NOCASE,
  R_faktor   REAL,
  PATCH      INTEGER
);

CREATE TABLE gvo_simob (
  sim_obj    INTEGER PRIMARY KEY AUTOINCREMENT,
  fname      TEXT COLLATE NOCASE,
  plot       TEXT COLLATE NOCASE,
  soil       TEXT COLLATE NOCASE,
  climate    TEXT COLLATE NOCASE,
  r_faktor   REAL
);

CREATE TABLE gvo_sob2gis (
  sim_obj    INTEGER,
  gis_id     INTEGER,                      -- gvo_gsdat.ID
  fname      TEXT COLLATE NOCASE
);

-- Regional scenarios. precursor -99 while a new row is being filled in.
CREATE TABLE SIM_SCEN (
  id         INTEGER PRIMARY KEY AUTOINCREMENT,
  precursor  INTEGER,
  scenario   TEXT COLLATE NOCASE,
  "start"    TEXT CHECK ("start" IS NULL OR "start" GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]'),
  "stop"     TEXT CHECK ("stop" IS NULL OR "stop" GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]'),
  res_tab    TEXT COLLATE NOCASE,
  gvo_dat    TEXT,                         -- data path of the scenario
  settings   TEXT,
  stc_file   TEXT,
  stc        BLOB
);

CREATE TABLE SCE_X_MKML (
  scenario_id INTEGER,
  merkmal_id  INTEGER                      -- GVO_RSLT.RESULTNR
);

-- The output marks of the result variables under the names the regional runs use. Marking
-- through this view marks GVO_RSLT itself, so both always agree.
CREATE VIEW RSLTOBJ AS
  SELECT RESULTNR AS OBJEKTNR, AUSWAHL FROM GVO_RSLT;

CREATE TRIGGER RSLTOBJ_update INSTEAD OF UPDATE ON RSLTOBJ
BEGIN
  SELECT RAISE(ABORT, 'RSLTOBJ.OBJEKTNR cannot be changed')
    WHERE NEW.OBJEKTNR IS NOT OLD.OBJEKTNR;
  UPDATE GVO_RSLT SET AUSWAHL = NEW.AUSWAHL WHERE RESULTNR = OLD.OBJEKTNR;
END;


-- ===========================================================================================
-- Results written by models
-- ===========================================================================================

-- Daily species results of the grassland-population model, emptied by each such crop.
-- var_code: 1 cover, 2 green biomass, 3 rooting depth, 4 maximum height, 5 individuals.
CREATE TABLE pdx_simres (
  datum      TEXT CHECK (datum IS NULL OR datum GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]'),
  art_id     INTEGER,
  var_code   INTEGER,
  wert       REAL
);

-- Debug rows of the REDODEZ crop model (appended only when a debug table is chosen).
CREATE TABLE REDODEZ_DEBUG (
  szenario   INTEGER,
  drymat     REAL,
  nofftake   REAL,
  nsoil      REAL
);


-- ===========================================================================================
-- Auxiliary tables of the start-up database check, and work tables
-- ===========================================================================================

-- Named selections of result variables.
CREATE TABLE GVORSLT_LISTS (
  item_ix    INTEGER PRIMARY KEY AUTOINCREMENT,
  listname   TEXT COLLATE NOCASE
);

CREATE TABLE GVORSLT_SELECTION (
  item_ix    INTEGER PRIMARY KEY AUTOINCREMENT,
  list_ix    INTEGER,                      -- GVORSLT_LISTS.item_ix
  resultnr   INTEGER                       -- GVO_RSLT.RESULTNR
);

-- Classes of observable properties and their members.
CREATE TABLE GVOPRCLASS (
  item_ix    INTEGER PRIMARY KEY AUTOINCREMENT,
  classname  TEXT COLLATE NOCASE
);

CREATE TABLE GVOCL2PR (
  class_item INTEGER,                      -- GVOPRCLASS.item_ix
  prop_item  INTEGER                       -- GVOPROP.item_ix
);

-- Observable properties, rewritten from the program catalogue at every start.
CREATE TABLE GVOPROP (
  item_ix    INTEGER PRIMARY KEY,
  propname   TEXT COLLATE NOCASE,
  shrtname   TEXT COLLATE NOCASE,
  "format"   TEXT,                         -- profil, saeule, single
  typ        TEXT,                         -- su, av, fx, --
  propunit   TEXT,
  adptbl     INTEGER NOT NULL DEFAULT 0 CHECK (adptbl IN (0, 1))
);

-- Observation schemes and their items.
CREATE TABLE GVO_OBSCH (
  item_ix    INTEGER PRIMARY KEY AUTOINCREMENT,
  sname      TEXT COLLATE NOCASE
);

CREATE TABLE GVO_OBSLT (
  item_ix    INTEGER PRIMARY KEY AUTOINCREMENT,
  sch_ix     INTEGER,                      -- GVO_OBSCH.item_ix
  intervall  INTEGER,                      -- 0 .. 4
  m_ix       INTEGER,
  s0         INTEGER,
  s1         INTEGER,
  "start"    TEXT CHECK ("start" IS NULL OR "start" GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]'),
  enddat     TEXT CHECK (enddat IS NULL OR enddat GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]')
);

-- Mouse hints of the controls, looked up by form, control class and control name.
CREATE TABLE gvo_explain (
  GVOForm    TEXT COLLATE NOCASE,
  cName      TEXT COLLATE NOCASE,
  cType      TEXT COLLATE NOCASE,
  cHint      TEXT
);

-- Completed horizons written at profile set-up when soil parameters are estimated.
CREATE TABLE tmphrzn (
  NAME       TEXT COLLATE NOCASE,
  clay       REAL,
  silt       REAL,
  FAT        REAL,
  BD         REAL,
  PD         REAL,
  PV         REAL,
  FC         REAL,
  PWP        REAL,
  CIP        REAL,
  KS         REAL
);
