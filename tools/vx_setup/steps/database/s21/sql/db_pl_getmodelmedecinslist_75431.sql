ALTER PROCEDURE [dbo].[pl_GetModelMedecinsList]( @ModelID int, @WebAccess bit, @InfokioskAccess bit = 0)  AS
BEGIN
  SET NOCOUNT ON
  SELECT s.PL_SUBJ_ID AS pl_subj_id,
         CASE WHEN ISNULL(@WebAccess, 0) = 0 THEN s.NAME ELSE s.WEB_NAME END AS name,
         s.OWNER_TYPE AS owner_type, s.MEDECINS_ID AS medecins_id, m.NOM AS nom, m.PRENOM AS prenom,
         s.SPECIALISATION_ID AS specialisation_id, sp.CODE AS spec_code, sp.NAME AS spec_name
  FROM PL_SUBJ s
  LEFT OUTER JOIN PL_SUBJ_PARAM p ON p.PL_SUBJ_ID = s.PL_SUBJ_ID
  LEFT OUTER JOIN MEDECINS m ON m.MEDECINS_ID = s.MEDECINS_ID
  LEFT OUTER JOIN SPECIALISATION sp ON sp.SPECIALISATION_ID = s.SPECIALISATION_ID
  WHERE p.PL_PARAM_ID = @ModelID AND s.OWNER_TYPE <> 3
    AND (ISNULL(s.WEB_ACCESS, 0) = @WebAccess OR ISNULL(@WebAccess, 0) = 0)
    AND (ISNULL(s.INFOKIOSK_ACCESS, 0) = @InfokioskAccess OR ISNULL(@InfokioskAccess, 0) = 0)
END
