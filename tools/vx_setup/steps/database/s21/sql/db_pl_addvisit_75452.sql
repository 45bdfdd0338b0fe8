CREATE PROCEDURE [dbo].[pl_AddVisit]( @PatientID int, @PlSubjID int, @PlExamID int, @PlComment varchar(2048),
  @DateVisit datetime,
  @Result varchar(2048) output,
  @PLANNING_ID int output,
  @InitNom varchar(100) = '',
  @InitPrenom varchar(100) = '',
  @InitPatronyme varchar(100) = '',
  @CR_WEB bit = 0,
  @WEB_USER varchar(60) = '',
  @CR_MEDECIN_NOM varchar(60) = 'WEB')
AS
BEGIN
  -- Books the exam with the schedule subject at @DateVisit and opens its
  -- direction.  A refusal leaves its reason in @Result: the patient's two
  -- limits with @PLANNING_ID as passed, a busy or locked slot with 0.  The
  -- creator is the user named @CR_MEDECIN_NOM: an empty or unknown name is
  -- raised as error 50001 and the appointment is written without one.
  SET NOCOUNT ON
  DECLARE @MaxConsPerDay int, @MaxConsAwait int, @WebAccept int, @NeedAccept bit,
          @DUREE int, @DUREE_TEXT varchar(64), @COLOR int, @FONT int,
          @NOM varchar(100), @PRENOM varchar(100), @PATRONYME varchar(100),
          @HEURE int, @DAY datetime, @TimeFrom datetime, @TimeTo datetime,
          @LockCount int, @PatientCount int, @SubjCount int,
          @MEDECINS_ID int, @P1 int, @PATIENTS_ID int, @DATE_START datetime, @DATE_END datetime,
          @NOW datetime, @PATDIREC_ID int, @errmsg varchar(255)

  -- the creator
  SELECT @MEDECINS_ID = MEDECINS_ID FROM MEDECINS WHERE nom = @CR_MEDECIN_NOM
  IF ISNULL(@CR_MEDECIN_NOM, '') = ''
    SET @errmsg = 'Parametr @CR_MEDECIN_NOM is empty'
  IF ISNULL(@MEDECINS_ID, 0) = 0
    SET @errmsg = 'User with NOM = "' + @CR_MEDECIN_NOM + '" not found in table MEDECINS'
  IF @errmsg IS NOT NULL
    raiserror 50001 @errmsg

  -- 1. the subject's limits and confirmation rule
  SELECT @MaxConsPerDay = ISNULL(MaxConsPerDay, 0), @MaxConsAwait = ISNULL(MaxConsAwait, 0),
         @WebAccept = ISNULL(WEB_ACCEPT, 0)
  FROM PL_SUBJ WHERE PL_SUBJ_ID = @PlSubjID
  SELECT @MaxConsPerDay = ISNULL(@MaxConsPerDay, 0), @MaxConsAwait = ISNULL(@MaxConsAwait, 0),
         @WebAccept = ISNULL(@WebAccept, 0)
  SET @NeedAccept = 0
  IF ISNULL(@CR_WEB, 0) = 1 AND (@WebAccept = 2 OR (@WebAccept = 1 AND ISNULL(@PatientID, 0) <= 0))
    SET @NeedAccept = 1

  -- 2. the exam and the names; a null patient is none whatever ANSI_NULLS
  -- the procedure was created under
  SELECT @DUREE = DUREE, @DUREE_TEXT = DUREE, @COLOR = COLOR, @FONT = FONT
  FROM PL_EXAM WHERE PL_EXAM_ID = @PlExamID
  IF ISNULL(@PatientID, 0) <> 0
    SELECT @NOM = NOM, @PRENOM = PRENOM, @PATRONYME = PATRONYME FROM PATIENTS WHERE PATIENTS_ID = @PatientID
  ELSE
  BEGIN
    IF ISNULL(@InitNom, '') <> ''
      SET @NOM = @InitNom
    IF ISNULL(@InitPrenom, '') <> ''
      SET @PRENOM = @InitPrenom
    IF ISNULL(@InitPatronyme, '') <> ''
      SET @PATRONYME = @InitPatronyme
  END

  -- 3. the visit in day fractions, narrowed at both ends so that
  -- appointments that only touch it do not overlap it
  SET @HEURE = dbo.pl_fTimeToPlanTime( @DateVisit )
  SET @DAY = CONVERT(varchar(8), @DateVisit, 112)
  SET @TimeFrom = @DateVisit - @DAY + 0.00001
  SET @TimeTo = @TimeFrom + dbo.pl_fPlanTimeToTime( @DUREE ) - 0.00002

  -- 4. the patient's limits, the slot lock and the patient's appointments
  SELECT @LockCount = 0, @PatientCount = 0, @SubjCount = 0
  IF ISNULL(@PatientID, 0) <> 0
  BEGIN
    IF @MaxConsPerDay > 0
      AND (SELECT COUNT(*) FROM PLANNING
           WHERE PATIENTS_ID = @PatientID AND PL_SUBJ_ID = @PlSubjID
             AND ISNULL(CANCELLED, 0) = 0 AND ISNULL(STATUS, 0) = 0
             AND (CONVERT(varchar(8), DATE_START, 112) = CONVERT(varchar(8), @DateVisit, 112)
                  OR CONVERT(varchar(8), DATE_END, 112) = CONVERT(varchar(8), @DateVisit, 112))) >= @MaxConsPerDay
    BEGIN
      SET @Result = 'ѕревышено максимальное количество приемов в день'
      RETURN
    END
    IF @MaxConsAwait > 0
      AND (SELECT COUNT(*) FROM PLANNING
           WHERE PATIENTS_ID = @PatientID AND PL_SUBJ_ID = @PlSubjID
             AND ISNULL(CANCELLED, 0) = 0 AND ISNULL(STATUS, 0) = 0 AND ISNULL(patient_arrivee, 0) = 0
             AND DATE_START > CONVERT(varchar(8), GETDATE(), 112)) >= @MaxConsAwait
    BEGIN
      SET @Result = 'ѕревышено максимальное количество предварительных записей на прием'
      RETURN
    END
    SELECT @LockCount = COUNT(*) FROM BLOCK
    WHERE BLOCK_ITEM_ID = @PlSubjID AND TABLE_NAME = CONVERT(varchar(16), @DateVisit, 120)
    SELECT @PatientCount = COUNT(*) FROM PLANNING
    WHERE PATIENTS_ID = @PatientID AND DATE_CONS = @DAY
      AND ISNULL(CANCELLED, 0) = 0 AND ISNULL(STATUS, 0) = 0
      AND ((dbo.pl_fPlanTimeToTime( HEURE ) + dbo.pl_fPlanTimeToTime( DUREE ) > @TimeTo
            AND dbo.pl_fPlanTimeToTime( HEURE ) < @TimeTo)
        OR (@TimeFrom < dbo.pl_fPlanTimeToTime( HEURE ) + dbo.pl_fPlanTimeToTime( DUREE )
            AND @TimeTo > dbo.pl_fPlanTimeToTime( HEURE ) + dbo.pl_fPlanTimeToTime( DUREE )))
  END

  -- 5. the subject's appointments
  SELECT @SubjCount = COUNT(*) FROM PLANNING
  WHERE PL_SUBJ_ID = @PlSubjID AND DATE_CONS = @DAY
    AND ISNULL(CANCELLED, 0) = 0 AND ISNULL(STATUS, 0) = 0
    AND ((dbo.pl_fPlanTimeToTime( HEURE ) + dbo.pl_fPlanTimeToTime( DUREE ) > @TimeTo
          AND dbo.pl_fPlanTimeToTime( HEURE ) < @TimeTo)
      OR (@TimeFrom < dbo.pl_fPlanTimeToTime( HEURE ) + dbo.pl_fPlanTimeToTime( DUREE )
          AND @TimeTo > dbo.pl_fPlanTimeToTime( HEURE ) + dbo.pl_fPlanTimeToTime( DUREE )))

  SELECT @LockCount = ISNULL(@LockCount, 0), @PatientCount = ISNULL(@PatientCount, 0),
         @SubjCount = ISNULL(@SubjCount, 0)
  IF @LockCount = 0 AND @PatientCount = 0 AND @SubjCount = 0
  BEGIN
    -- 6. the appointment and its direction
    exec up_get_id @KeyName = 'PLANNING', @Shift = 1 , @ID = @P1 output
    IF ISNULL(@PatientID, 0) <= 0
      SET @PATIENTS_ID = NULL
    ELSE
      SET @PATIENTS_ID = @PatientID
    SET @DATE_START = @DAY + @TimeFrom - 0.00001
    SET @DATE_END = @DAY + @TimeTo + 0.00001
    SET @NOW = GETDATE()
    INSERT INTO PLANNING (PLANNING_ID, PL_SUBJ_ID, PL_EXAM_ID, PATIENTS_ID, DATE_CONS, DATE_START, DATE_END,
                          DUREE, HEURE, COLOR, FONT, NOM, PRENOM, PATRONYME, DUREE_TEXT,
                          KRN_CREATE_USER_ID, KRN_MODIFY_USER_ID, MEDECINS_CREATOR_ID, MEDECINS_MODIFY_ID,
                          CREATE_DATE_TIME, MODIFY_DATE_TIME, COMMENTAIRE, NOT_ACCEPTED, CR_WEB, WEB_USER)
    VALUES (@P1, @PlSubjID, @PlExamID, @PATIENTS_ID, @DAY, @DATE_START, @DATE_END,
            @DUREE, @HEURE, @COLOR, @FONT, @NOM, @PRENOM, @PATRONYME, @DUREE_TEXT,
            @MEDECINS_ID, @MEDECINS_ID, @MEDECINS_ID, @MEDECINS_ID,
            @NOW, @NOW, @PlComment, @NeedAccept, ISNULL(@CR_WEB, 0), @WEB_USER)
    SET @Result = ''
    SET @PLANNING_ID = @P1
    exec pl_AddPatdirec @PATIENTS_ID, @PlExamID, @MEDECINS_ID, @P1, 1, NULL, NULL, @DATE_START,
                        @PATDIREC_ID output
  END
  ELSE
  BEGIN
    -- 7. the refusal: a later test overwrites an earlier text
    SET @PLANNING_ID = 0
    IF @SubjCount > 0
      SET @Result = '” врача есть друга€ запись на это врем€ '
    IF @PatientCount > 0
      SET @Result = '” ¬ас уже есть друга€ запись на это врем€ '
    IF @LockCount > 0
      SET @Result = '«апись на это врем€ временно заблокирована. ¬ыберите другое врем€ приема либо повторите попытку позже.'
  END
END
