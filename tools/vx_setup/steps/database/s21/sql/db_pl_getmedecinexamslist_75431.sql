ALTER PROCEDURE [dbo].[pl_GetMedecinExamsList]( @SubjID int, @WebAccess bit, @InfokioskAccess bit = 0 ) AS
BEGIN
  SET NOCOUNT ON
  SELECT e.PL_EXAM_ID AS pl_exam_id, e.EXAM_ORDER AS exam_order,
         CASE WHEN ISNULL(@WebAccess, 0) = 0 THEN e.NAME ELSE e.WEB_NAME END AS name,
         e.DUREE AS duree
  FROM PL_EXAM e
  JOIN PL_SUBJ_EXAM s ON s.PL_EXAM_ID = e.PL_EXAM_ID
  WHERE s.PL_SUBJ_ID = @SubjID
    AND (ISNULL(e.WEB_ACCESS, 0) = @WebAccess OR ISNULL(@WebAccess, 0) = 0)
    AND (ISNULL(e.INFOKIOSK_ACCESS, 0) = @InfokioskAccess OR ISNULL(@InfokioskAccess, 0) = 0)
  ORDER BY e.EXAM_ORDER
END
