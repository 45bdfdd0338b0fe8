CREATE PROCEDURE [dbo].[pl_AddVisit]
  @PatientID int,
  @PlSubjID int,
  @PlExamID int,
  @PlComment varchar(2048),
  @DateVisit datetime,
  @Result varchar(2048) OUTPUT,
  @PLANNING_ID int OUTPUT,
  @InitNom varchar(100) = '',
  @InitPrenom varchar(100) = '',
  @InitPatronyme varchar(100) = ''
AS
BEGIN
  -- books the examination with the subject at @DateVisit; a refusal leaves
  -- its reason in @Result and 0 in @PLANNING_ID
  SET NOCOUNT ON
  DECLARE @MaxConsPerDay int, @MaxConsAwait int, @Duree int, @Color int,
          @Font varchar(255), @Nom varchar(100), @Prenom varchar(100), @Patronyme varchar(100), @Day datetime,
          @Heure int, @VisitFrom datetime, @VisitTo datetime, @PatientBusy int, @SubjBusy int,
          @WebUserID int, @NewID int
  SELECT @MaxConsPerDay = MaxConsPerDay, @MaxConsAwait = MaxConsAwait
  FROM PL_SUBJ
  WHERE PL_SUBJ_ID = @PlSubjID
  SET @MaxConsPerDay = ISNULL(@MaxConsPerDay, 0)
  SET @MaxConsAwait = ISNULL(@MaxConsAwait, 0)

  SELECT @Duree = DUREE, @Color = COLOR, @Font = FONT FROM PL_EXAM WHERE PL_EXAM_ID = @PlExamID
  IF ISNULL(@PatientID, 0) <> 0
    SELECT @Nom = NOM, @Prenom = PRENOM, @Patronyme = PATRONYME FROM PATIENTS WHERE PATIENTS_ID = @PatientID
  ELSE
  BEGIN
    IF ISNULL(@InitNom, '') <> ''
      SET @Nom = @InitNom
    IF ISNULL(@InitPrenom, '') <> ''
      SET @Prenom = @InitPrenom
    IF ISNULL(@InitPatronyme, '') <> ''
      SET @Patronyme = @InitPatronyme
  END

  -- the visit on day zero, shortened by 0.00001 day at both ends so that
  -- visits that only touch do not conflict
  SET @Day = DATEADD(day, DATEDIFF(day, 0, @DateVisit), 0)
  SET @Heure = dbo.pl_fTimeToPlanTime(@DateVisit)
  SET @VisitFrom = DATEADD(millisecond, 864, @DateVisit - @Day)
  SET @VisitTo = DATEADD(millisecond, -864, @DateVisit - @Day + dbo.pl_fPlanTimeToTime(@Duree))

  SET @PatientBusy = 0
  IF ISNULL(@PatientID, 0) <> 0
  BEGIN
    IF @MaxConsPerDay > 0
      AND (SELECT COUNT(*) FROM PLANNING
           WHERE PATIENTS_ID = @PatientID AND PL_SUBJ_ID = @PlSubjID
             AND ISNULL(CANCELLED, 0) = 0 AND ISNULL(STATUS, 0) = 0
             AND (DATEADD(day, DATEDIFF(day, 0, DATE_START), 0) = @Day
                  OR DATEADD(day, DATEDIFF(day, 0, DATE_END), 0) = @Day)) >= @MaxConsPerDay
    BEGIN
      SET @Result = 'ѕревышено максимальное количество приемов в день'
      SET @PLANNING_ID = 0
      RETURN
    END
    IF @MaxConsAwait > 0
      AND (SELECT COUNT(*) FROM PLANNING
           WHERE PATIENTS_ID = @PatientID AND PL_SUBJ_ID = @PlSubjID
             AND ISNULL(CANCELLED, 0) = 0 AND ISNULL(STATUS, 0) = 0 AND ISNULL(PATIENT_ARRIVEE, 0) = 0
             AND DATE_START > DATEADD(day, DATEDIFF(day, 0, GETDATE()), 0)) >= @MaxConsAwait
    BEGIN
      SET @Result = 'ѕревышено максимальное количество предварительных записей на прием'
      SET @PLANNING_ID = 0
      RETURN
    END
    SELECT @PatientBusy = COUNT(*) FROM PLANNING
    WHERE PATIENTS_ID = @PatientID AND DATE_CONS = @Day
      AND ISNULL(CANCELLED, 0) = 0 AND ISNULL(STATUS, 0) = 0
      AND ((dbo.pl_fPlanTimeToTime(HEURE) + dbo.pl_fPlanTimeToTime(DUREE) > @VisitTo
            AND dbo.pl_fPlanTimeToTime(HEURE) < @VisitTo)
        OR (dbo.pl_fPlanTimeToTime(HEURE) + dbo.pl_fPlanTimeToTime(DUREE) > @VisitFrom
            AND dbo.pl_fPlanTimeToTime(HEURE) + dbo.pl_fPlanTimeToTime(DUREE) < @VisitTo))
  END
  SELECT @SubjBusy = COUNT(*) FROM PLANNING
  WHERE PL_SUBJ_ID = @PlSubjID AND DATE_CONS = @Day
    AND ISNULL(CANCELLED, 0) = 0 AND ISNULL(STATUS, 0) = 0
    AND ((dbo.pl_fPlanTimeToTime(HEURE) + dbo.pl_fPlanTimeToTime(DUREE) > @VisitTo
          AND dbo.pl_fPlanTimeToTime(HEURE) < @VisitTo)
      OR (dbo.pl_fPlanTimeToTime(HEURE) + dbo.pl_fPlanTimeToTime(DUREE) > @VisitFrom
          AND dbo.pl_fPlanTimeToTime(HEURE) + dbo.pl_fPlanTimeToTime(DUREE) < @VisitTo))

  IF @PatientBusy = 0 AND @SubjBusy = 0
  BEGIN
    SELECT @WebUserID = MEDECINS_ID FROM MEDECINS WHERE NOM = 'WEB'
    EXEC dbo.up_get_id 'PLANNING', 1, @NewID OUTPUT
    INSERT INTO PLANNING (PLANNING_ID, PL_SUBJ_ID, PL_EXAM_ID, DATE_CONS, DUREE, HEURE, COLOR, FONT, NOM, PRENOM,
                          PATRONYME, DUREE_TEXT, COMMENTAIRE)
    VALUES (@NewID, @PlSubjID, @PlExamID, @Day, @Duree, @Heure, @Color, @Font, @Nom, @Prenom, @Patronyme,
            CONVERT(varchar(10), @Duree), @PlComment)
    UPDATE PLANNING
    SET KRN_CREATE_USER_ID = @WebUserID, KRN_MODIFY_USER_ID = @WebUserID, MEDECINS_CREATOR_ID = @WebUserID,
        MEDECINS_MODIFY_ID = @WebUserID, CREATE_DATE_TIME = KRN_CREATE_DATE, MODIFY_DATE_TIME = KRN_MODIFY_DATE,
        DATE_START = @DateVisit, DATE_END = @DateVisit + dbo.pl_fPlanTimeToTime(@Duree)
    WHERE PLANNING_ID = @NewID
    IF ISNULL(@PatientID, 0) <> 0
      UPDATE PLANNING SET PATIENTS_ID = @PatientID WHERE PLANNING_ID = @NewID
    SET @Result = ''
    SET @PLANNING_ID = @NewID
  END
  ELSE
  BEGIN
    SET @PLANNING_ID = 0
    IF @PatientBusy > 0
      SET @Result = '” ¬ас уже есть друга€ запись на это врем€ '
    IF @SubjBusy > 0 AND @PatientBusy = 0
      SET @Result = '” врача есть друга€ запись на это врем€ '
  END
END
