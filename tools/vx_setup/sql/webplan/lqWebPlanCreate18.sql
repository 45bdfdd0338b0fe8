CREATE PROCEDURE [dbo].[pl_AddVisit]
  @PatientID int,
  @PlSubjID int,
  @PlExamID int,
  @PlComment varchar(2048),
  @DateVisit datetime,
  @Result varchar(2048) OUTPUT,
  @PLANNING_ID int OUTPUT
AS
BEGIN
  -- books the examination with the subject at @DateVisit; a refusal leaves
  -- its reason in @Result and 0 in @PLANNING_ID
  SET NOCOUNT ON
  DECLARE @Duree int, @Color int,
          @Font varchar(255), @Nom varchar(100), @Prenom varchar(100), @Patronyme varchar(100), @Day datetime,
          @Heure int, @VisitFrom datetime, @VisitTo datetime, @PatientBusy int, @SubjBusy int,
          @WebUserID int, @NewID int
  SELECT @Duree = DUREE, @Color = COLOR, @Font = FONT FROM PL_EXAM WHERE PL_EXAM_ID = @PlExamID
  SELECT @Nom = NOM, @Prenom = PRENOM, @Patronyme = PATRONYME FROM PATIENTS WHERE PATIENTS_ID = @PatientID

  -- the visit on day zero, shortened by 0.00001 day at both ends so that
  -- visits that only touch do not conflict
  SET @Day = DATEADD(day, DATEDIFF(day, 0, @DateVisit), 0)
  SET @Heure = dbo.pl_fTimeToPlanTime(@DateVisit)
  SET @VisitFrom = DATEADD(millisecond, 864, @DateVisit - @Day)
  SET @VisitTo = DATEADD(millisecond, -864, @DateVisit - @Day + dbo.pl_fPlanTimeToTime(@Duree))

  SET @PatientBusy = 0
  IF ISNULL(@PatientID, 0) <> 0
  BEGIN
    SELECT @PatientBusy = COUNT(*) FROM PLANNING
    WHERE PATIENTS_ID = @PatientID AND DATE_CONS = @Day
      AND ISNULL(CANCELLED, 0) = 0 AND ISNULL(STATUS, 0) = 0
      AND ((dbo.pl_fPlanTimeToTime(HEURE) < @VisitFrom
            AND dbo.pl_fPlanTimeToTime(HEURE) + dbo.pl_fPlanTimeToTime(DUREE) > @VisitFrom)
        OR (dbo.pl_fPlanTimeToTime(HEURE) < @DateVisit - @Day + dbo.pl_fPlanTimeToTime(@Duree)
            AND dbo.pl_fPlanTimeToTime(HEURE) + dbo.pl_fPlanTimeToTime(DUREE) > @VisitTo)
        OR dbo.pl_fPlanTimeToTime(HEURE) = @VisitFrom
        OR dbo.pl_fPlanTimeToTime(HEURE) + dbo.pl_fPlanTimeToTime(DUREE) = @VisitTo)
  END
  SELECT @SubjBusy = COUNT(*) FROM PLANNING
  WHERE PL_SUBJ_ID = @PlSubjID AND DATE_CONS = @Day
    AND ISNULL(CANCELLED, 0) = 0 AND ISNULL(STATUS, 0) = 0
    AND ((dbo.pl_fPlanTimeToTime(HEURE) < @VisitFrom
          AND dbo.pl_fPlanTimeToTime(HEURE) + dbo.pl_fPlanTimeToTime(DUREE) > @VisitFrom)
      OR (dbo.pl_fPlanTimeToTime(HEURE) < @DateVisit - @Day + dbo.pl_fPlanTimeToTime(@Duree)
          AND dbo.pl_fPlanTimeToTime(HEURE) + dbo.pl_fPlanTimeToTime(DUREE) > @VisitTo)
      OR dbo.pl_fPlanTimeToTime(HEURE) = @VisitFrom
      OR dbo.pl_fPlanTimeToTime(HEURE) + dbo.pl_fPlanTimeToTime(DUREE) = @VisitTo)

  IF @PatientBusy = 0 AND @SubjBusy = 0
  BEGIN
    SELECT @WebUserID = MEDECINS_ID FROM MEDECINS WHERE NOM = 'WEB'
    EXEC dbo.up_get_id 'PLANNING', 1, @NewID OUTPUT
    INSERT INTO PLANNING (PLANNING_ID, PL_SUBJ_ID, PL_EXAM_ID, PATIENTS_ID, DATE_CONS, DUREE, HEURE, COLOR, FONT, NOM, PRENOM,
                          PATRONYME, DUREE_TEXT, COMMENTAIRE)
    VALUES (@NewID, @PlSubjID, @PlExamID, CASE WHEN @PatientID > 0 THEN @PatientID END, @Day, @Duree, @Heure, @Color, @Font, @Nom, @Prenom, @Patronyme,
            CONVERT(varchar(10), @Duree), @PlComment)
    UPDATE PLANNING
    SET KRN_CREATE_USER_ID = @WebUserID, KRN_MODIFY_USER_ID = @WebUserID, MEDECINS_CREATOR_ID = @WebUserID,
        MEDECINS_MODIFY_ID = @WebUserID, CREATE_DATE_TIME = KRN_CREATE_DATE, MODIFY_DATE_TIME = KRN_MODIFY_DATE,
        DATE_START = @DateVisit, DATE_END = @DateVisit + dbo.pl_fPlanTimeToTime(@Duree)
    WHERE PLANNING_ID = @NewID
    SET @Result = ''
    SET @PLANNING_ID = @NewID
  END
  ELSE
  BEGIN
    SET @PLANNING_ID = 0
    IF @PatientBusy > 0
      SET @Result = 'У Вас уже есть другая запись на это время '
    IF @SubjBusy > 0 AND @PatientBusy = 0
      SET @Result = 'У врача есть другая запись на это время '
  END
END
